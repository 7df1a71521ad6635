// The program's resource table and the look-ups every backend makes in it.
#include "platform/resources.h"

#include <atomic>

namespace platform {
namespace {

// Only the pointer is kept, so the table and the arrays its spans refer to must outlive every
// look-up. It is null until SetResources is called, and until then each look-up finds nothing.
std::atomic<const ResourceTable*> g_resources{nullptr};

}  // namespace

void SetResources(const ResourceTable* table) { g_resources.store(table); }

const ResourceTable* GetResources() { return g_resources.load(); }

const DialogTemplate* FindDialogTemplate(int id) {
  const ResourceTable* table = GetResources();
  if (table == nullptr) return nullptr;
  // Searched in table order, so of two templates with the same id the first is found.
  for (const DialogTemplate& dialog : table->dialogs) {
    if (dialog.id == id) return &dialog;
  }
  return nullptr;
}

const IconResource* FindIconResource(int id) {
  const ResourceTable* table = GetResources();
  if (table == nullptr) return nullptr;
  for (const IconResource& icon : table->icons) {
    if (icon.id == id) return &icon;
  }
  return nullptr;
}

bool LoadString(int id, std::wstring& text) {
  const ResourceTable* table = GetResources();
  if (table == nullptr) return false;
  for (const StringResource& entry : table->strings) {
    if (entry.id == id) {
      // An entry with null text still counts as found and gives an empty string.
      text = entry.text != nullptr ? entry.text : L"";
      return true;
    }
  }
  return false;  // the caller's text stays as it was
}

}  // namespace platform
