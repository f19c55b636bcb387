#include "config/command_line.h"

namespace velmora::config {

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine command;
  bool help = false;
  bool version = false;
  bool options_ended = false;
  for (const auto& arg : args) {
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      command.positional.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--create") {
      command.create = true;
    } else if (command.unknown_option.empty()) {
      command.unknown_option = arg;
    }
  }
  if (!command.unknown_option.empty()) {
    command.action = CommandLine::Action::kUnknownOption;
  } else if (help) {
    command.action = CommandLine::Action::kHelp;
  } else if (version) {
    command.action = CommandLine::Action::kVersion;
  }
  return command;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

std::optional<EarlyExit> early_exit(const CommandLine& command, const std::string& program, const std::string& version,
                                    std::string_view lang) {
  const bool en = lang == "en";
  switch (command.action) {
    case CommandLine::Action::kRun:
      return std::nullopt;
    case CommandLine::Action::kVersion:
      return EarlyExit{program + " " + version + "\n", "", 0};
    case CommandLine::Action::kUnknownOption:
      return EarlyExit{
          "",
          en ? program + ": unknown option '" + command.unknown_option + "' (try '" + program + " --help')\n"
             : program + ": opzione sconosciuta '" + command.unknown_option + "' (prova '" + program + " --help')\n",
          kUsageErrorStatus};
    case CommandLine::Action::kHelp:
      break;
  }
  if (!en) {
    return EarlyExit{"Uso: " + program + " [FILE | URI]\n" +
                         "Sigilla i file in vault protetti da password e li riapre.\n"
                         "\n"
                         "  FILE.vault   apre questo vault (la vista Apri, con il file scelto)\n"
                         "  FILE         sigilla questo file (la vista Crea, con il file scelto)\n"
                         "  URI          un link di condivisione, velmora://app/index.html?v=ID\n"
                         "\n"
                         "Opzioni:\n"
                         "  --help       mostra questo testo ed esce\n"
                         "  --version    mostra la versione ed esce\n"
                         "  --           fine delle opzioni: l'argomento seguente è un file anche se inizia con '-'\n"
                         "\n"
                         "Se " +
                         program +
                         " è già in esecuzione, l'argomento si apre in una nuova finestra di quel processo.\n",
                     "", 0};
  }
  return EarlyExit{"Usage: " + program + " [FILE | URI]\n" +
                       "Seal files into password-protected vaults and open them again.\n"
                       "\n"
                       "  FILE.vault   open this vault (the Open view, with the file chosen)\n"
                       "  FILE         seal this file (the Create view, with the file chosen)\n"
                       "  URI          a share link, velmora://app/index.html?v=ID\n"
                       "\n"
                       "Options:\n"
                       "  --help       print this text and exit\n"
                       "  --version    print the version and exit\n"
                       "  --create     the files go to the Create view, even a FILE.vault (to seal it again)\n"
                       "  --           end of options: the next argument is a file even if it starts with '-'\n"
                       "\n"
                       "When " +
                       program + " is already running, the argument opens in a new window of that process.\n" + "\n" +
                       program + " seal|open|info ... runs the command line, velmora-cli (see velmora-cli help);\n" +
                       "a file named seal, open or info opens as ./seal, ./open, ./info.\n",
                   "", 0};
}

}  // namespace velmora::config
