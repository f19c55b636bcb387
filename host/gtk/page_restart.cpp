#include "gtk/page_restart.h"

namespace velmora::gtk {
namespace {

std::string italian(PageEnd why) {
  const char* cause = why == PageEnd::kCrashed       ? "si è arrestata in modo anomalo"
                      : why == PageEnd::kOutOfMemory ? "ha esaurito la memoria"
                                                     : "è stata chiusa dal sistema";
  return std::string("La pagina ") + cause +
         " ed è stata ricaricata. Ciò che era in corso (un'importazione, un salvataggio, la creazione di un vault) "
         "non è stato completato: controlla e ripeti l'operazione.";
}

std::string english(PageEnd why) {
  const char* cause = why == PageEnd::kCrashed       ? "crashed"
                      : why == PageEnd::kOutOfMemory ? "ran out of memory"
                                                     : "was closed by the system";
  return std::string("The page ") + cause +
         " and has been reloaded. Whatever was under way (an import, a save, a vault being created) did not "
         "finish: check it and do it again.";
}

}  // namespace

std::string page_restart_message(std::string_view lang, PageEnd why) {
  if (lang.starts_with("it")) return italian(why);
  if (lang.starts_with("en")) return english(why);
  return italian(why) + "\n\n" + english(why);
}

}  // namespace velmora::gtk
