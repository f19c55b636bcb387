#include "config/host_texts.h"

namespace velmora::config {

std::string_view host_text(std::string_view lang, HostText text) {
  const bool en = lang == "en";
  switch (text) {
    case HostText::kMenuRestore:
      return en ? "Restore" : "Ripristina";
    case HostText::kMenuMinimize:
      return en ? "Minimize" : "Riduci a icona";
    case HostText::kMenuMaximize:
      return en ? "Maximize" : "Massimizza";
    case HostText::kMenuClose:
      return en ? "Close" : "Chiudi";
    case HostText::kSaveTitle:
      return en ? "Save file" : "Salva file";
    case HostText::kSaveButton:
      return en ? "_Save" : "_Salva";
    case HostText::kOpenTitle:
      return en ? "Open file" : "Apri file";
    case HostText::kOpenButton:
      return en ? "_Open" : "_Apri";
    case HostText::kCancelButton:
      return en ? "_Cancel" : "_Annulla";
  }
  return "";
}

}  // namespace velmora::config
