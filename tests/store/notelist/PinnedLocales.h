#pragma once

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

namespace pellora::test {

// The locales and time zones the note-list and retrieval texts are checked under: the default
// one, and a German locale in a zone fourteen hours ahead of UTC.
struct PinnedLocale {
    const char* locale;
    const char* zone;
};

inline const PinnedLocale kPinnedLocales[] = {{"en_US", "UTC"}, {"de_DE", "Pacific/Kiritimati"}};

inline void PrintTo(const PinnedLocale& pinned, std::ostream* os) { *os << pinned.locale << '/' << pinned.zone; }

inline std::string pinnedLocaleName(const testing::TestParamInfo<PinnedLocale>& info)
{
    return std::string(info.param.locale) + "_" + (info.index == 0 ? "utc" : "far_zone");
}

// A fixture that pins its parameter's locale and zone for each test.
class PinnedLocaleTest : public testing::TestWithParam<PinnedLocale> {
protected:
    void SetUp() override
    {
        m_pin = std::make_unique<ScopedLocaleAndZone>(QString::fromLatin1(GetParam().locale),
                                                      QByteArray(GetParam().zone));
    }
    void TearDown() override { m_pin.reset(); }

    bool isGerman() const { return QByteArray(GetParam().locale) == "de_DE"; }

private:
    std::unique_ptr<ScopedLocaleAndZone> m_pin;
};

} // namespace pellora::test
