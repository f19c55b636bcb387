#include "config/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::config {
namespace {

using Action = CommandLine::Action;

struct Case {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string unknown;
  std::vector<std::string> positional;
};

class ParseCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ParseCommandLine, ActionAndArgumentsPassedThrough) {
  const Case& c = GetParam();
  const CommandLine command = parse_command_line(c.args);
  EXPECT_EQ(command.action, c.action);
  EXPECT_EQ(command.unknown_option, c.unknown);
  EXPECT_EQ(command.positional, c.positional);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    testing::Values(Case{"nothing", {}, Action::kRun, "", {}},
                    Case{"vault_file", {"/tmp/a b.vault"}, Action::kRun, "", {"/tmp/a b.vault"}},
                    Case{"share_link_untouched",
                         {"velmora://app/index.html?v=x%20y&z=-1"},
                         Action::kRun,
                         "",
                         {"velmora://app/index.html?v=x%20y&z=-1"}},
                    Case{"several_in_order", {"b", "a", "c.vault"}, Action::kRun, "", {"b", "a", "c.vault"}},
                    Case{"lone_dash_and_empty_are_arguments", {"-", ""}, Action::kRun, "", {"-", ""}},
                    Case{"help", {"--help"}, Action::kHelp, "", {}},
                    Case{"version", {"--version"}, Action::kVersion, "", {}},
                    Case{"help_wins_over_version", {"--version", "--help"}, Action::kHelp, "", {}},
                    Case{"help_with_a_file", {"x.vault", "--help"}, Action::kHelp, "", {"x.vault"}},
                    Case{"unknown_long", {"--bogus"}, Action::kUnknownOption, "--bogus", {}},
                    Case{"unknown_short", {"-h"}, Action::kUnknownOption, "-h", {}},
                    Case{"option_with_value_is_unknown", {"--help=1"}, Action::kUnknownOption, "--help=1", {}},
                    Case{"first_unknown_reported", {"--help", "-x", "--y"}, Action::kUnknownOption, "-x", {}},
                    Case{"double_dash_ends_options",
                         {"--", "--help", "-x.vault", "--"},
                         Action::kRun,
                         "",
                         {"--help", "-x.vault", "--"}},
                    Case{"options_after_a_file", {"a", "--version", "b"}, Action::kVersion, "", {"a", "b"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ParseCommandLine, CreateSendsTheFilesToCreate) {
  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"a.vault"}).create);
  const CommandLine command = parse_command_line(std::vector<std::string>{"--create", "a.vault"});
  EXPECT_EQ(command.action, Action::kRun);
  EXPECT_TRUE(command.create);
  EXPECT_EQ(command.positional, std::vector<std::string>{"a.vault"});
  // After "--" it is a file's name.
  const CommandLine named = parse_command_line(std::vector<std::string>{"--", "--create"});
  EXPECT_FALSE(named.create);
  EXPECT_EQ(named.positional, std::vector<std::string>{"--create"});
}

TEST(ParseCommandLineArgv, SkipsTheProgramName) {
  const char* argv[] = {"velmora", "--", "-file", nullptr};
  const CommandLine command = parse_command_line(3, argv);
  EXPECT_EQ(command.action, Action::kRun);
  EXPECT_EQ(command.positional, std::vector<std::string>{"-file"});
  EXPECT_TRUE(parse_command_line(1, argv).positional.empty());
}

TEST(EarlyExit, OnlyTheApplicationRuns) {
  EXPECT_FALSE(early_exit(parse_command_line(std::vector<std::string>{"a.vault"}), "velmora", "0.1.0"));
}

TEST(EarlyExit, VersionIsOneLineOnStandardOutput) {
  const auto answer = early_exit(parse_command_line(std::vector<std::string>{"--version"}), "velmora", "0.1.0", "en");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->out, "velmora 0.1.0\n");
  EXPECT_EQ(answer->err, "");
  EXPECT_EQ(answer->status, 0);
}

TEST(EarlyExit, HelpNamesEveryOptionAndTheArguments) {
  const auto answer = early_exit(parse_command_line(std::vector<std::string>{"--help"}), "velmora", "0.1.0", "en");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 0);
  EXPECT_EQ(answer->err, "");
  EXPECT_EQ(answer->out.rfind("Usage: velmora ", 0), 0U);
  for (const char* part : {"--help", "--version", "FILE", "URI", "velmora://app/index.html?v="}) {
    EXPECT_NE(answer->out.find(part), std::string::npos) << part;
  }
}

TEST(EarlyExit, ItalianUnlessTheInterfaceIsEnglish) {
  for (const char* lang : {"it", "", "de"}) {
    const auto help = early_exit(parse_command_line(std::vector<std::string>{"--help"}), "velmora", "0.1.0", lang);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->out.rfind("Uso: velmora ", 0), 0U) << lang;
    for (const char* part : {"--help", "--version", "FILE", "URI", "Opzioni:"}) {
      EXPECT_NE(help->out.find(part), std::string::npos) << part;
    }
    const auto unknown = early_exit(parse_command_line(std::vector<std::string>{"-x"}), "velmora", "0.1.0", lang);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->err, "velmora: opzione sconosciuta '-x' (prova 'velmora --help')\n") << lang;
  }
}

TEST(EarlyExit, UnknownOptionIsOneLineOnStandardErrorWithStatusTwo) {
  const auto answer =
      early_exit(parse_command_line(std::vector<std::string>{"--frobnicate"}), "velmora", "0.1.0", "en");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 2);
  EXPECT_EQ(answer->out, "");
  EXPECT_EQ(answer->err, "velmora: unknown option '--frobnicate' (try 'velmora --help')\n");
}

}  // namespace
}  // namespace velmora::config
