// Assurance profiles: the profile words, the pragma rule that changes the
// setting, the canonical form of import paths, the audited-import rule and
// the ERR_CERTIFIABLE_CAPABILITY messages the parser raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"

namespace ombrix {

enum AssuranceProfile : std::uint8_t {
  apNone = 0,
  apCertifiable = 1,
  apSafetyCritical = 2,
  apAssertable = 3,
};

// The setting held in the low nine bits: profile in the low byte, strict in bit 8.
AssuranceSetting toAssuranceSetting(std::uint16_t word);
std::uint16_t assuranceWord(AssuranceSetting setting);
bool isProfileActive(AssuranceSetting setting);
// "certifiable", ... followed by " (strict)" when strict.
std::string settingText(AssuranceSetting setting);
std::string_view profileChoices();
// Trimmed, lower-cased, "_" read as "-"; false for anything but the three
// profile words.
bool parseProfileName(std::string_view word, AssuranceProfile& out);
// The error message, or empty when applied or not a profile pragma.
std::string applyAssurancePragma(AssuranceSetting& setting, std::string_view name,
                                 std::string_view value);
std::string capabilityMessage(std::string_view what, std::string_view reason,
                              AssuranceSetting setting);
// The canonical path, or empty when the path is refused.
std::string normalizeImportPath(std::string_view path);
bool isCertifiableImport(std::string_view path, bool strict);
std::string importCapabilityError(std::string_view path, AssuranceSetting setting);

}  // namespace ombrix
