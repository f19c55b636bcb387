#include "cli/words.h"

#include <cstdlib>
#include <utility>

namespace velmora::cli {
namespace {

struct Entry {
  Word word;
  const char* english;
  const char* italian;
};

constexpr Entry kWords[] = {
    {Word::kHelpAll,
     "Usage: velmora-cli COMMAND [OPTIONS] FILE\n"
     "Seal files into password-protected Velmora vaults and open them again.\n"
     "\n"
     "Commands:\n"
     "  seal FILE      seal FILE into FILE.vault\n"
     "  open VAULT     open VAULT into the file it holds\n"
     "  info VAULT     show what VAULT tells without its password\n"
     "  help [COMMAND] show this help, or a command's\n"
     "\n"
     "The password is asked on the terminal, without echo (twice when sealing),\n"
     "or read from --password-fd N or --password-file FILE; never from an argument.\n"
     "\n"
     "Exit status: 0 done; 1 refused or failed (the reason on standard error);\n"
     "2 wrong usage. See velmora-cli(1).\n",
     "Uso: velmora-cli COMANDO [OPZIONI] FILE\n"
     "Sigilla i file in cassaforti Velmora protette da password e riaprile.\n"
     "\n"
     "Comandi:\n"
     "  seal FILE       sigilla FILE in FILE.vault\n"
     "  open VAULT      apri VAULT nel file che contiene\n"
     "  info VAULT      mostra ciò che VAULT dice senza password\n"
     "  help [COMANDO]  mostra questo aiuto, o quello di un comando\n"
     "\n"
     "La password è chiesta sul terminale, senza eco (due volte per sigillare),\n"
     "o letta da --password-fd N o --password-file FILE; mai da un argomento.\n"
     "\n"
     "Stato d'uscita: 0 fatto; 1 rifiutato o non riuscito (il motivo sullo\n"
     "standard error); 2 uso errato. Vedi velmora-cli(1).\n"},
    {Word::kHelpSeal,
     "Usage: velmora-cli seal FILE [OPTIONS]\n"
     "Seals FILE into a vault, by default FILE.vault beside it.\n"
     "\n"
     "  -o, --output OUT.vault   where to write the vault\n"
     "  --key-length 128|192|256 AES key length in bits (default 256)\n"
     "  --expires-in DURATION    expire after DURATION (e.g. 90m, 2h, 1h30m; at most 24h)\n"
     "  --expires-at TIME        expire at TIME (2027-01-04T18:30, local time unless\n"
     "                           it ends in Z or +hh:mm; at most 24 hours ahead)\n"
     "  --max-opens N            allow N opens (counted by the app's library)\n"
     "  --type MEDIA-TYPE        the file's media type (default: from its name)\n"
     "  --password-fd N          read the password from descriptor N (first line)\n"
     "  --password-file F        read the password from file F (first line)\n"
     "  -f, --force              replace an existing output\n"
     "  --json                   print the result as JSON on standard output\n",
     "Uso: velmora-cli seal FILE [OPZIONI]\n"
     "Sigilla FILE in una cassaforte, di norma FILE.vault accanto a esso.\n"
     "\n"
     "  -o, --output OUT.vault   dove scrivere la cassaforte\n"
     "  --key-length 128|192|256 lunghezza della chiave AES in bit (di norma 256)\n"
     "  --expires-in DURATA      scade dopo DURATA (es. 90m, 2h, 1h30m; al massimo 24h)\n"
     "  --expires-at MOMENTO     scade a MOMENTO (2027-01-04T18:30, ora locale se non\n"
     "                           finisce con Z o +hh:mm; al massimo fra 24 ore)\n"
     "  --max-opens N            consente N aperture (contate dalla libreria dell'app)\n"
     "  --type TIPO              il tipo del file (di norma: dal nome)\n"
     "  --password-fd N          legge la password dal descrittore N (prima riga)\n"
     "  --password-file F        legge la password dal file F (prima riga)\n"
     "  -f, --force              sostituisce un file d'uscita esistente\n"
     "  --json                   stampa il risultato in JSON sullo standard output\n"},
    {Word::kHelpOpen,
     "Usage: velmora-cli open VAULT [OPTIONS]\n"
     "Opens VAULT into the file it holds, by default beside it under the\n"
     "vault's file name. A vault with an open limit is opened in the app,\n"
     "whose library counts its opens.\n"
     "\n"
     "  -o, --output OUT         where to write the file\n"
     "  --in-app                 hand the vault to the app's Open view\n"
     "  --password-fd N          read the password from descriptor N (first line)\n"
     "  --password-file F        read the password from file F (first line)\n"
     "  -f, --force              replace an existing output\n"
     "  --json                   print the result as JSON on standard output\n",
     "Uso: velmora-cli open VAULT [OPZIONI]\n"
     "Apre VAULT nel file che contiene, di norma accanto a essa con il nome\n"
     "del file della cassaforte. Una cassaforte con un limite di aperture si\n"
     "apre nell'app, la cui libreria conta le aperture.\n"
     "\n"
     "  -o, --output OUT         dove scrivere il file\n"
     "  --in-app                 passa la cassaforte alla vista Apri dell'app\n"
     "  --password-fd N          legge la password dal descrittore N (prima riga)\n"
     "  --password-file F        legge la password dal file F (prima riga)\n"
     "  -f, --force              sostituisce un file d'uscita esistente\n"
     "  --json                   stampa il risultato in JSON sullo standard output\n"},
    {Word::kHelpInfo,
     "Usage: velmora-cli info VAULT [--json]\n"
     "Shows the vault's file name, type, size, creation, expiry and opens.\n",
     "Uso: velmora-cli info VAULT [--json]\n"
     "Mostra nome, tipo, dimensione, creazione, scadenza e aperture della cassaforte.\n"},
    {Word::kPasswordPrompt, "Password: ", "Password: "},
    {Word::kPasswordAgain, "Password again: ", "Ripeti la password: "},
    {Word::kPasswordsDiffer, "the two passwords differ", "le due password sono diverse"},
    {Word::kPasswordShort, "the password must be at least 6 characters long",
     "la password deve avere almeno 6 caratteri"},
    {Word::kPasswordEmpty, "the password is empty", "la password è vuota"},
    {Word::kNoTerminal, "no terminal to ask the password on: give --password-fd N or --password-file FILE",
     "nessun terminale su cui chiedere la password: usa --password-fd N o --password-file FILE"},
    {Word::kPasswordUnreadable, "cannot read the password: %1", "impossibile leggere la password: %1"},
    {Word::kOutputExists, "%1 exists already (--force replaces it)", "%1 esiste già (--force lo sostituisce)"},
    {Word::kSameFile, "the output would replace its own input", "il file d'uscita sostituirebbe quello d'ingresso"},
    {Word::kSealed, "sealed into %1", "sigillato in %1"},
    {Word::kOpened, "opened into %1", "aperto in %1"},
    {Word::kCountedInApp,
     "this vault allows %1 opens, which Velmora counts in its library: open it in the app (velmora-cli open "
     "--in-app %2)",
     "questa cassaforte consente %1 aperture, che Velmora conta nella sua libreria: aprila nell'app (velmora-cli "
     "open --in-app %2)"},
    {Word::kHandedToApp, "handed %1 to Velmora's window", "%1 passato alla finestra di Velmora"},
    {Word::kAppUnreachable, "cannot start Velmora: %1", "impossibile avviare Velmora: %1"},
    {Word::kExpiryUnreadable, "%1 is not a duration or a moment", "%1 non è una durata né un momento"},
    {Word::kExpiryPast, "the expiry has already passed", "la scadenza è già passata"},
    {Word::kExpiryTooFar, "an expiry is at most 24 hours ahead", "una scadenza è al massimo fra 24 ore"},
    {Word::kUsageUnknownVerb, "unknown command %1", "comando sconosciuto %1"},
    {Word::kUsageUnknownOption, "unknown option %1", "opzione sconosciuta %1"},
    {Word::kUsageMissingValue, "%1 needs a value", "%1 richiede un valore"},
    {Word::kUsageBadValue, "%1 has an unusable value", "%1 ha un valore non valido"},
    {Word::kUsageMissingFile, "%1 needs a file", "%1 richiede un file"},
    {Word::kUsageExtraArgument, "one file at a time: %1 is one too many", "un file alla volta: %1 è di troppo"},
    {Word::kUsageConflict, "these options exclude each other: %1", "queste opzioni si escludono: %1"},
    {Word::kUsageHint, "velmora-cli help gives the usage", "velmora-cli help mostra l'uso"},
    {Word::kStageReading, "Reading", "Lettura"},
    {Word::kStageDeriving, "Deriving the key", "Derivazione della chiave"},
    {Word::kStageSealing, "Sealing", "Sigillatura"},
    {Word::kStageOpening, "Opening", "Apertura"},
    {Word::kInfoName, "Name", "Nome"},
    {Word::kInfoType, "Type", "Tipo"},
    {Word::kInfoSize, "Size", "Dimensione"},
    {Word::kInfoCreated, "Created", "Creata"},
    {Word::kInfoExpires, "Expires", "Scade"},
    {Word::kInfoNever, "never", "mai"},
    {Word::kInfoExpired, "expired", "scaduta"},
    {Word::kInfoOpens, "Opens", "Aperture"},
    {Word::kInfoUnlimited, "unlimited", "illimitate"},
    {Word::kInfoKey, "Key", "Chiave"},
    {Word::kInfoNoOpensLeft, "none left", "esaurite"},
    {Word::kFailWrongPassword, "wrong password, or the vault was altered",
     "password errata, o la cassaforte è stata alterata"},
    {Word::kFailExpired, "this vault has expired", "questa cassaforte è scaduta"},
    {Word::kFailExhausted, "this vault has reached its open limit",
     "questa cassaforte ha raggiunto il limite di aperture"},
    {Word::kFailNotAVault, "%1 is not a Velmora vault", "%1 non è una cassaforte Velmora"},
    {Word::kFailDamaged, "this vault is damaged", "questa cassaforte è danneggiata"},
    {Word::kFailCancelled, "cancelled: nothing was written", "annullato: non è stato scritto nulla"},
    {Word::kFailNoSpace, "the disk is full: nothing was written", "il disco è pieno: non è stato scritto nulla"},
    {Word::kFailIo, "cannot read or write: %1", "impossibile leggere o scrivere: %1"},
    {Word::kFailBadRequest, "%1", "%1"},
};

}  // namespace

Language language_from_environment() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view text(value);
    // LANGUAGE is only heeded with a locale other than C, as gettext does.
    if (name == std::string_view("LANGUAGE")) {
      const char* all = std::getenv("LC_ALL");
      const char* lang = std::getenv("LANG");
      const char* locale = all && *all ? all : lang;
      if (locale == nullptr || std::string_view(locale) == "C" || std::string_view(locale) == "POSIX") continue;
    }
    return text.starts_with("it") ? Language::kItalian : Language::kEnglish;
  }
  return Language::kEnglish;
}

std::string_view words(Language language, Word word) {
  for (const Entry& entry : kWords) {
    if (entry.word == word) return language == Language::kItalian ? entry.italian : entry.english;
  }
  return {};
}

std::string format(std::string_view text, std::string_view first, std::string_view second) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace velmora::cli
