// The owner the directory-reading fuzz targets give a TQPDirManager over an archive held in
// memory: a single file, so a volume request can only be refused.
#pragma once

#include "archive/base/exception.h"
#include "archive/directory/dir_manager.h"

class FuzzOwner : public TQPDirManagerOwner {
 public:
  bool oem = false;
  bool GetOEMFileNames() const override { return oem; }
  TQPSpanningMode GetSpanningMode() const override { return smNone; }
  TQPStream* SwitchVolume(const TQPVolumeNumberInfo&) override { throw EQPException(neVolumeRequestCancelled, nullptr); }
};
