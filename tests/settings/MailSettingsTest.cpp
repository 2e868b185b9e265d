/*
 * Tests of MailSettings' dirty tracking. A new record is clean, with empty text, id 0 and an
 * invalid AppMode. Setting a field to the value it already holds keeps it clean, and a typed null
 * variant counts as that same no-value. Any other value marks the record dirty. Variant fields
 * keep the value that was set, and a null is held as an invalid variant.
 */
#include "settings/MailSettings.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

TEST(MailSettings, ANewRecordIsCleanAndHoldsTheInitialValues)
{
    const MailSettings m;
    EXPECT_FALSE(m.IsDirty());
    EXPECT_EQ(m.id(), 0);
    EXPECT_EQ(m.CompanyName(), "");
    EXPECT_FALSE(m.AppMode().isValid());
    EXPECT_FALSE(m.SendOnly());
}

TEST(MailSettings, TheValueItHoldsLeavesItCleanAnyOtherValueMarksIt)
{
    MailSettings m;
    m.setCompanyName("");
    m.setSendOnly(false);
    m.setInRmvDays(QVariant());
    m.setOutRmvDays(QVariant(QMetaType::fromType<int>()));  // a Null column: the same no-value
    EXPECT_FALSE(m.IsDirty());

    m.setCompanyName("Alpha");
    EXPECT_TRUE(m.IsDirty());
    m.setCompanyName("alpha");  // texts compare case-sensitively
    EXPECT_EQ(m.CompanyName(), "alpha");
}

TEST(MailSettings, VariantFieldsCompareByValue)
{
    MailSettings m;
    m.setAppMode(0);
    EXPECT_TRUE(m.IsDirty());
    EXPECT_EQ(m.AppMode(), QVariant(0));
    m.setAppMode(QVariant(qlonglong(2)));
    EXPECT_EQ(m.AppMode().toInt(), 2);
    m.setAppMode(QVariant(QMetaType::fromType<int>()));
    EXPECT_FALSE(m.AppMode().isValid()) << "a Null is held as an empty Variant";
}

}  // namespace
}  // namespace parcelo
