#include "Locale.h"

#include <langinfo.h>
#include <locale.h>

namespace
{
juce::String addressField (nl_item item)
{
    // The address category alone: the rest of the environment may name locales
    // that are not installed.
    locale_t loc = newlocale (LC_ADDRESS_MASK, "", (locale_t) 0);
    if (loc == (locale_t) 0)
        return {};
    juce::String result (juce::CharPointer_UTF8 (nl_langinfo_l (item, loc)));
    freelocale (loc);
    return result;
}
} // namespace

juce::String userRegionCode() { return addressField (_NL_ADDRESS_COUNTRY_AB2); }

juce::String userLanguageCode() { return addressField (_NL_ADDRESS_LANG_AB); }
