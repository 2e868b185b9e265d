// Address lists as operators write them: "," or ";" between addresses, every entry checked.
#include "agent/components/AddressList.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

// One case: its test name, the text, the addresses expected when the list is accepted, and the
// entry expected as unreadable, empty when every entry reads.
struct ListCase {
    const char* name;
    const char* text;
    QStringList addresses;
    const char* unreadable;
};

class AddressLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(AddressLists, ReadsEveryEntryOrNamesTheOneThatIsNoAddress)
{
    const AddressList list = ParseAddressList(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(list.unreadable, QString::fromUtf8(GetParam().unreadable));
    // Addresses are compared only for accepted lists, since rejected cases give none.
    if (list.ok())
        EXPECT_EQ(list.addresses, GetParam().addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressLists,
    ::testing::Values(
        ListCase{"One", "a@x.org", {"a@x.org"}, ""},
        ListCase{"Comma", "a@x.org,b@y.org", {"a@x.org", "b@y.org"}, ""},
        ListCase{"Semicolon", "a@x.org;b@y.org", {"a@x.org", "b@y.org"}, ""},
        ListCase{"MixedWithBlanksAndATrailingSeparator", " a@x.org ; b@y.org, c@z.org; ",
                 {"a@x.org", "b@y.org", "c@z.org"}, ""},
        ListCase{"SeparatorsInsideANameOrComment", "\"Smith; J, Jr\" <j@x.org>;k@y.org (Desk; 2)",
                 {"\"Smith; J, Jr\" <j@x.org>", "k@y.org (Desk; 2)"}, ""},
        ListCase{"Blank", "  ", {}, ""},
        ListCase{"NotAnAddress", "a@x.org; not an address; b@y.org", {}, "not an address"},
        ListCase{"NoDomain", "a@x.org,foo", {}, "foo"},
        ListCase{"EmptyDomain", "a@", {}, "a@"},
        ListCase{"OnlyAts", "a@x.org, @@bad", {}, "@@bad"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo
