// Branding a stub: its resources read, the icon and the version strings changed, the
// resource section written back.
#include "tools/pe/brand.h"

#include "tools/pe/icon_group.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_section.h"
#include "tools/pe/version_info.h"

// A signature is checked first, and then data behind the image, because rewriting resources would
// break a signature and drop appended bytes. For example, 100 extra bytes gives "carries 100
// bytes". With an empty request, the resource section is still read and written back.
Bytes BrandProgram(Bytes stub, const BrandRequest& request) {
  const PeImage image(std::move(stub));
  if (image.Directory(kDirSecurity).VirtualAddress != 0)
    throw EPeFormat("the stub is signed: brand the unsigned stub, then sign the self-extractor");
  if (image.ImageEnd() != image.Data().size())
    throw EPeFormat("the stub carries " + std::to_string(image.Data().size() - image.ImageEnd()) +
                    " bytes behind its program image (an archive?): brand the bare stub");
  std::vector<ResourceEntry> entries = ReadImageResources(image);
  if (!request.Icon.empty()) ReplaceApplicationIcon(entries, request.Icon);
  if (!request.Version.empty()) ApplyVersionStrings(entries, request.Version);
  return ReplaceImageResources(image, entries);
}
