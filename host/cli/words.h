// The words of velmora-cli in the interface language, Italian or English,
// chosen as the C library chooses its messages: LANGUAGE, LC_ALL,
// LC_MESSAGES, then LANG; Italian when the first set one starts with "it".
#pragma once

#include <string>
#include <string_view>

namespace velmora::cli {

enum class Language { kEnglish, kItalian };

Language language_from_environment();

enum class Word {
  kHelpAll,
  kHelpSeal,
  kHelpOpen,
  kHelpInfo,
  kPasswordPrompt,
  kPasswordAgain,
  kPasswordsDiffer,
  kPasswordShort,
  kPasswordEmpty,
  kNoTerminal,
  kPasswordUnreadable,
  kOutputExists,
  kSameFile,
  kSealed,
  kOpened,
  kCountedInApp,
  kHandedToApp,
  kAppUnreachable,
  kExpiryUnreadable,
  kExpiryPast,
  kExpiryTooFar,
  kUsageUnknownVerb,
  kUsageUnknownOption,
  kUsageMissingValue,
  kUsageBadValue,
  kUsageMissingFile,
  kUsageExtraArgument,
  kUsageConflict,
  kUsageHint,
  kStageReading,
  kStageDeriving,
  kStageSealing,
  kStageOpening,
  kInfoName,
  kInfoType,
  kInfoSize,
  kInfoCreated,
  kInfoExpires,
  kInfoNever,
  kInfoExpired,
  kInfoOpens,
  kInfoUnlimited,
  kInfoKey,
  kInfoNoOpensLeft,
  // The failures of the vault library, by code.
  kFailWrongPassword,
  kFailExpired,
  kFailExhausted,
  kFailNotAVault,
  kFailDamaged,
  kFailCancelled,
  kFailNoSpace,
  kFailIo,
  kFailBadRequest,
};

// The text of `word`; "%1" and "%2" in it stand for the arguments of format().
std::string_view words(Language language, Word word);
std::string format(std::string_view text, std::string_view first = {}, std::string_view second = {});

}  // namespace velmora::cli
