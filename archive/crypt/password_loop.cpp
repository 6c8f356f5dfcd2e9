// The password loop of an encrypted item: the password in force is tried on the item's
// encryption header, and while it does not open the item the prompt (the component's
// OnPassword, or its built-in question) is asked for another, until one opens it or the item
// is skipped. The answer is written straight into the password in force, so it stays in force
// for the items that follow.
//
// A password beyond ASCII is also tried in the other encoding writers use: a Windows dialog
// hands over the ANSI code page's bytes, while the AES convention (and our own writer) derive
// the key from UTF-8, and old writers of the traditional scheme used the ANSI bytes. The same
// word typed on either side opens the item; what opened it becomes Password.
#include <algorithm>
#include <vector>

#include "archive/crypt/password_loop.h"

#include "archive/crypt/item_decryptor.h"
#include "crypto/byte_order.h"
#include "platform/platform.h"

namespace {

// The passwords that failed on one item, wiped when the item is done.
class FailedPasswords {
 public:
  FailedPasswords() = default;
  FailedPasswords(const FailedPasswords&) = delete;
  FailedPasswords& operator=(const FailedPasswords&) = delete;
  ~FailedPasswords() {
    for (std::string& p : failed_) qp_crypto_detail::SecureZero(p.data(), p.size());
  }
  void Add(const std::string& password) {
    if (!Contains(password)) failed_.push_back(password);
  }
  // Takes the string over, to be wiped with the others.
  void Keep(std::string&& password) { failed_.push_back(std::move(password)); }
  bool Contains(const std::string& password) const {
    return std::find(failed_.begin(), failed_.end(), password) != failed_.end();
  }

 private:
  std::vector<std::string> failed_;
};

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The password read as ANSI and written as UTF-8 and, where it is valid UTF-8, the reverse;
// only the forms that differ from it.
std::vector<std::string> OtherEncodings(const std::string& password) {
  namespace pf = qp::platform;
  std::vector<std::string> forms;
  if (IsAscii(password)) return forms;
  forms.push_back(pf::Utf16ToUtf8(pf::AnsiToUtf16(password)));
  const std::u16string wide = pf::Utf8ToUtf16(password);
  if (pf::Utf16ToUtf8(wide) == password) forms.push_back(pf::Utf16ToAnsi(wide));
  std::erase(forms, password);
  return forms;
}

}  // namespace

bool QPOpenWithPassword(IQPItemDecryptor& decryptor, std::span<const uint8_t> header, const std::u16string& name,
                        IQPPasswordPrompt& prompt) {
  std::string& password = prompt.Password();
  FailedPasswords failed;
  for (;;) {
    if (decryptor.CheckPassword(header, password)) return true;
    // Whatever fails here is wiped with `failed`; what opens becomes the password.
    for (std::string& form : OtherEncodings(password)) {
      const bool opens = decryptor.CheckPassword(header, form);
      if (opens) password.swap(form);
      failed.Keep(std::move(form));
      if (opens) return true;
    }
    failed.Add(password);
    if (!prompt.Ask(name, password)) return false;
    // The check is the same every time: a handler that hands back a password that already
    // failed here has nothing new to offer, and asking it again would never end. A person
    // at the built-in question may mistype the same way twice and is asked on.
    if (prompt.AnswersByProgram() && failed.Contains(password)) return false;
  }
}
