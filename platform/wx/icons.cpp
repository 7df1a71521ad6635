// Icon resources: each image is a PNG in the resource table, read into one wx icon bundle
// from which wx picks the size each place needs (title bar, task switcher, About box).
#include "platform/wx/icons.h"

#include <map>
#include <memory>

#include <wx/image.h>
#include <wx/mstream.h>

namespace platform::wxbackend {

IconObject* LoadIconResource(int id) {
  static std::map<int, std::unique_ptr<IconObject>> loaded;
  if (auto found = loaded.find(id); found != loaded.end()) return found->second.get();
  const IconResource* resource = FindIconResource(id);
  if (resource == nullptr) return nullptr;
  auto icon = std::make_unique<IconObject>();
  icon->resourceId = id;
  for (const IconImage& image : resource->images) {
    wxMemoryInputStream stream(image.png.data(), image.png.size());
    wxImage picture;
    // A damaged image is left out; the others still make the icon.
    if (!picture.LoadFile(stream, wxBITMAP_TYPE_PNG) || !picture.IsOk()) continue;
    wxIcon native;
    native.CopyFromBitmap(wxBitmap(picture));
    icon->bundle.AddIcon(native);
  }
  if (icon->bundle.IsEmpty()) return nullptr;
  return (loaded[id] = std::move(icon)).get();
}

}  // namespace platform::wxbackend
