// IControl on a child window: text, visibility, enabled state, check state, gauge position
// and focus through the window's own messages.
#include "app/win32/win32_control.h"

#include <vector>

#include "app/win32/gauge.h"

// A text still held back is answered first, so the window logic reads back what it last set even
// before the refresh timer shows it.
std::u16string TWin32Control::Text() const {
  if (hasPendingText_) return pendingText_;
  const int length = GetWindowTextLengthW(window_);
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  // The buffer has room for the terminator; only the characters actually copied are returned.
  const int copied = GetWindowTextW(window_, buffer.data(), length + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(copied));
}

void TWin32Control::SetText(const std::u16string& text) {
  // A label is held back only once it has changed before, and only within 50 ms of that change.
  // The unsigned tick subtraction also holds across a counter wrap. Changed at 1000 and set at
  // 1030: 30 < 50, so the text is held back. Set at 1060 instead: it is shown at once.
  if (kind_ == TControlKind::Label && changedOnce_ && GetTickCount() - changedAt_ < kRefreshMilliseconds) {
    // The timer is armed with the first text held back; setting it again would postpone it.
    if (!hasPendingText_) SetTimer(GetParent(window_), kLabelRefreshTimer, kRefreshMilliseconds, nullptr);
    pendingText_ = text;
    hasPendingText_ = true;
    return;
  }
  ApplyText(text);
}

void TWin32Control::ApplyPendingText() {
  if (hasPendingText_) ApplyText(pendingText_);
}

void TWin32Control::ApplyText(const std::u16string& text) {
  // The flag is cleared before FitToText, whose Text() would otherwise measure the pending copy
  // instead of the window's own text.
  hasPendingText_ = false;
  changedOnce_ = true;
  changedAt_ = GetTickCount();
  SetWindowTextW(window_, reinterpret_cast<const wchar_t*>(text.c_str()));
  FitToText();
}

void TWin32Control::FitToText() {
  // A maxWidth_ of 0 means the layout gave no limit, so the label keeps its size.
  if (kind_ != TControlKind::Label || maxWidth_ <= 0) return;
  HDC dc = GetDC(window_);
  // The control's own font is selected so that the measured width matches the drawn text. The old
  // font is restored before the DC is released.
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window_, WM_GETFONT, 0, 0)));
  const std::u16string text = Text();
  SIZE extent{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  RECT rect;
  GetWindowRect(window_, &rect);
  // With an extent of 120 and a limit of 300, the width is 122. With an extent of 400, it is 300.
  // The height is kept.
  const int width = extent.cx + 2 < maxWidth_ ? extent.cx + 2 : maxWidth_;
  SetWindowPos(window_, nullptr, 0, 0, width, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
}

bool TWin32Control::Visible() const { return (GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) != 0; }

// SW_SHOWNA shows the control without activating it.
void TWin32Control::SetVisible(bool visible) { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }

bool TWin32Control::Enabled() const { return IsWindowEnabled(window_) != FALSE; }

void TWin32Control::SetEnabled(bool enabled) { EnableWindow(window_, enabled ? TRUE : FALSE); }

bool TWin32Control::Checked() const {
  return kind_ == TControlKind::CheckBox && SendMessageW(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32Control::SetChecked(bool checked) {
  if (kind_ == TControlKind::CheckBox) SendMessageW(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int TWin32Control::Position() const {
  return kind_ == TControlKind::Gauge ? static_cast<int>(SendMessageW(window_, kGaugeGetPosition, 0, 0)) : 0;
}

void TWin32Control::SetPosition(int position) {
  // position_ starts at -1, so the first real position is always sent.
  if (kind_ != TControlKind::Gauge || position == position_) return;
  position_ = position;
  SendMessageW(window_, kGaugeSetPosition, static_cast<WPARAM>(position), 0);
}

void TWin32Control::SetFocus() { ::SetFocus(window_); }
