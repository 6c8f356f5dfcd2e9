// TQPBaseArchiver::VolumeHost: what the archive source asks of the component that owns it:
// the archive's name, the spanning settings, and the volume requests through the component's
// published dispatchers (so a derived component that overrides one is asked).
#pragma once

#include "archive/component/archiver.h"

class TQPBaseArchiver::VolumeHost final : public IQPVolumeHost {
 public:
  explicit VolumeHost(TQPBaseArchiver& owner) : owner_(owner) {}

  const std::u16string& ArchiveFileName() const override { return owner_.FileName; }
  bool HasSfxStub() const override { return !owner_.SFXStub.empty(); }
  TQPSpanningMode GetSpanningMode() const override { return owner_.spanningMode_; }
  void SettleSpanningMode(TQPSpanningMode mode) override { owner_.spanningMode_ = mode; }
  bool& AdvancedNaming() override { return owner_.spanningOptions_->AdvancedNaming; }
  bool GetOEMFileNames() const override { return owner_.options_->OEMFileNames; }
  bool HandlesFirstVolumeRequest() const override { return static_cast<bool>(owner_.OnRequestFirstVolume); }
  bool HandlesMiddleVolumeRequest() const override { return static_cast<bool>(owner_.OnRequestMiddleVolume); }
  void DoOnRequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnRequestFirstVolume(VolumeFileName, Cancel);
  }
  void DoOnRequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnRequestLastVolume(VolumeFileName, Cancel);
  }
  void DoOnRequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnRequestMiddleVolume(VolumeNumber, VolumeFileName, Cancel);
  }
  const TComponent* SourceComponent() const override { return &owner_; }

 private:
  TQPBaseArchiver& owner_;
};
