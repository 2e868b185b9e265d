/*
 * Exercises the MailSettingss store against a real settings table prepared by EditorSite. Load
 * reads rows into MailSettings records, each reachable by position and by an id key such as "7K".
 * Update and Add write a record back and refile it, and Remove deletes it. A failing call returns
 * a StoreStatus whose number, description and source name the error and the operation. The fixture
 * builds the store lazily, so a test writes its rows before the first store() call and then reuses
 * the same store across Loads and writes. A parameterised suite checks how purge-day input becomes
 * a stored integer or is refused.
 */
#include "settings/MailSettingss.h"

#include "EditorSite.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using test::EditorSite;

class MailSettingssTest : public ::testing::Test {
protected:
    // Creates the store on the first call from the site's connection and folder, and later calls
    // return the same object. That way the records filed by one Load stay visible to the Update or
    // Remove that follows within a test.
    MailSettingss& store()
    {
        if (!m_store)
            m_store = std::make_unique<MailSettingss>(site.db(), site.dir());
        return *m_store;
    }
    void secondRow(int id)
    {
        // Adds a row whose text columns hold empty strings rather than Null, because a Null text
        // column makes Load fail. The columns left out take whatever the table gives by default.
        site.exec("INSERT INTO MailSettings (id, CommUserName, CommUserPassword, CommAttachDir, CommSMTP, CommPOP3, "
                  "DefMailAddr, SystemMailPrfx, OutMailCount, OutMailDir, OutMailPrfx, InSysMailDir, ZipPswd, "
                  "CompanyName) VALUES (?, 'b', '', '', '', '', '', '', '', '', '', '', '', 'Beta')",
                  {id});
    }

    EditorSite site;
    std::unique_ptr<MailSettingss> m_store;
};

TEST_F(MailSettingssTest, LoadReadsEveryFieldAndFilesEachRowUnderItsKey)
{
    // writeSettings fills the fixture's standard row and overrides only the listed columns; a
    // SendOnly of -1 is the stored form of True.
    site.writeSettings({{"id", 7}, {"AppMode", 2}, {"SendOnly", -1}});
    ASSERT_TRUE(store().Load().ok());
    ASSERT_EQ(store().Count(), 1);
    // A record is reachable by its id followed by K and by its 1-based position, and both lookups
    // must return the same pointer.
    const MailSettings* m = store().Item("7K");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, store().Item(1));
    EXPECT_EQ(m->id(), 7);
    EXPECT_EQ(m->CommUserName(), "alpha");
    EXPECT_EQ(m->CommUserPassword(), "mail-secret");
    EXPECT_EQ(m->CommAttachDir(), site.path("attach"));
    EXPECT_EQ(m->CommSMTP(), "smtp.example.test");
    EXPECT_EQ(m->CommPOP3(), "pop3s://pop.example.test");
    EXPECT_EQ(m->DefMailAddr(), "alpha@example.test");
    EXPECT_EQ(m->SystemMailPrfx(), "PARCEL");
    EXPECT_EQ(m->OutMailCount(), "0000A");
    EXPECT_EQ(m->OutMailDir(), site.path("out"));
    EXPECT_EQ(m->OutMailPrfx(), "ALP");
    EXPECT_EQ(m->OutRmvDays().toInt(), 30);
    EXPECT_EQ(m->InRmvDays().toInt(), 60);
    EXPECT_EQ(m->InSysMailDir(), site.path("in"));
    EXPECT_EQ(m->ZipPswd(), "zip-secret");
    EXPECT_EQ(m->CompanyName(), "Alpha Trading");
    EXPECT_EQ(m->AppMode().toInt(), 2);
    EXPECT_EQ(m->AttExtention(), "z00");
    EXPECT_TRUE(m->SendOnly());
    // A freshly loaded record still reports itself dirty.
    EXPECT_TRUE(m->IsDirty());
    // With one row loaded, positions 0 and 2 fall outside 1..Count and return null.
    EXPECT_EQ(store().Item(2), nullptr);
    EXPECT_EQ(store().Item(0), nullptr);
}

TEST_F(MailSettingssTest, AClauseBecomesWhereInTheCallersVariableAndALoadReplacesThePrevious)
{
    site.writeSettings();
    // The standard row has id 1, so the unfiltered Load files two records, 1K and 3K.
    secondRow(3);
    ASSERT_TRUE(store().Load().ok());
    EXPECT_EQ(store().Count(), 2);

    // Load puts WHERE in front of the clause and writes the result back into the caller's string,
    // which is why clause is a variable and not a literal.
    QString clause = "id = 3";
    ASSERT_TRUE(store().Load(clause).ok());
    EXPECT_EQ(clause, "WHERE id = 3");
    // The filtered Load drops what the previous Load filed. Position 1 is now the Beta row and key
    // 1K is gone.
    ASSERT_EQ(store().Count(), 1);
    EXPECT_EQ(store().Item(1)->CompanyName(), "Beta");
    EXPECT_EQ(store().Item("1K"), nullptr);

    int walked = 0;
    // NextItem yields the loaded records, and the counter shows the range holds exactly the one
    // filtered row.
    for (const MailSettings& m : store().NextItem()) {
        EXPECT_EQ(m.id(), 3);
        ++walked;
    }
    EXPECT_EQ(walked, 1);
}

TEST_F(MailSettingssTest, NullColumnsLoadAsTheAgentRunsThem)
{
    // These four columns may be Null; the text columns may not, as the next test shows.
    site.writeSettings({{"AttExtention", QVariant()}, {"SendOnly", QVariant()}, {"OutRmvDays", QVariant()},
                        {"AppMode", QVariant()}});
    ASSERT_TRUE(store().Load().ok());
    const MailSettings* m = store().Item(1);
    EXPECT_EQ(m->AttExtention(), "");
    EXPECT_FALSE(m->SendOnly()) << "a Null is False, as the agent runs the site; saving must not change it";
    // Null numbers come back as invalid QVariants rather than as zero.
    EXPECT_FALSE(m->OutRmvDays().isValid());
    EXPECT_FALSE(m->AppMode().isValid());

    // Any non-zero SendOnly reads as True and 0 reads as False, so 5 loads as True just as -1
    // does.
    site.writeSettings({{"SendOnly", 0}});
    ASSERT_TRUE(store().Load().ok());
    EXPECT_FALSE(store().Item(1)->SendOnly());
    site.writeSettings({{"SendOnly", 5}});
    ASSERT_TRUE(store().Load().ok());
    EXPECT_TRUE(store().Item(1)->SendOnly());
}

TEST_F(MailSettingssTest, ANullTextColumnFailsTheLoadAndNamesIt)
{
    site.writeSettings({{"CompanyName", QVariant()}});
    const StoreStatus loaded = store().Load();
    EXPECT_FALSE(loaded.ok());
    // 94 is the number the Load error carries for a Null in a text column. The description names
    // the column, and the source joins the site folder with the class and operation.
    EXPECT_EQ(loaded.status.number(), 94);
    EXPECT_TRUE(loaded.status.description().contains("CompanyName")) << loaded.status.description().toStdString();
    EXPECT_EQ(loaded.source, site.dir() + ".MailSettings.Load");
    // A failed Load leaves nothing filed.
    EXPECT_EQ(store().Count(), 0);
}

TEST_F(MailSettingssTest, UpdateWritesEveryFieldAndLeavesArchiveYNAlone)
{
    site.writeSettings();
    ASSERT_TRUE(store().Load().ok());
    // Works on a copy; Update both writes the row and refiles the store's own record under its
    // key.
    MailSettings m = *store().Item(1);
    m.setCommUserName("it's alpha");  // quotes go in as they are
    m.setCommUserPassword("new-secret");
    m.setCommAttachDir("/srv/attach");
    m.setCommSMTP("smtps://relay.example.test");
    m.setCommPOP3("pop.example.test:1110");
    m.setDefMailAddr("ops@example.test");
    m.setSystemMailPrfx("SYSMSG");
    m.setOutMailCount("000ZZ");
    m.setOutMailDir("/srv/out");
    m.setOutMailPrfx("BET");
    // The purge days accept text or a number, and the string 14 must reach the table as the
    // integer 14.
    m.setOutRmvDays("14");
    // 0 is stored as 0, not as Null.
    m.setInRmvDays(0);
    m.setInSysMailDir("/srv/in");
    m.setZipPswd("zip2");
    m.setCompanyName("Alpha & Co");
    m.setAppMode(1);
    m.setAttExtention("zp");
    m.setSendOnly(true);
    ASSERT_TRUE(store().Update(m).ok());

    const QMap<QString, QVariant> row = site.settingsRow();
    EXPECT_EQ(row["CommUserName"].toString(), "it's alpha");
    EXPECT_EQ(row["CommUserPassword"].toString(), "new-secret");
    EXPECT_EQ(row["CommAttachDir"].toString(), "/srv/attach");
    EXPECT_EQ(row["CommSMTP"].toString(), "smtps://relay.example.test");
    EXPECT_EQ(row["CommPOP3"].toString(), "pop.example.test:1110");
    EXPECT_EQ(row["DefMailAddr"].toString(), "ops@example.test");
    EXPECT_EQ(row["SystemMailPrfx"].toString(), "SYSMSG");
    EXPECT_EQ(row["OutMailCount"].toString(), "000ZZ");
    EXPECT_EQ(row["OutMailDir"].toString(), "/srv/out");
    EXPECT_EQ(row["OutMailPrfx"].toString(), "BET");
    EXPECT_EQ(row["OutRmvDays"], QVariant(qlonglong(14)));
    EXPECT_EQ(row["InRmvDays"], QVariant(qlonglong(0)));
    EXPECT_EQ(row["InSysMailDir"].toString(), "/srv/in");
    EXPECT_EQ(row["ZipPswd"].toString(), "zip2");
    EXPECT_EQ(row["CompanyName"].toString(), "Alpha & Co");
    EXPECT_EQ(row["AppMode"].toInt(), 1);
    EXPECT_EQ(row["AttExtention"].toString(), "zp");
    // True is written as -1, the same form the standard row used.
    EXPECT_EQ(row["SendOnly"].toInt(), -1);
    // ArchiveYN has no setter here, so the -1 from the standard row must survive the update.
    EXPECT_EQ(row["ArchiveYN"].toInt(), -1);
    // The store's own record under 1K shows the change without a new Load.
    EXPECT_EQ(store().Item("1K")->CompanyName(), "Alpha & Co");
}

TEST_F(MailSettingssTest, UpdateOfADeletedRowWritesNothingAndStillFilesTheRecord)
{
    site.writeSettings();
    ASSERT_TRUE(store().Load().ok());
    MailSettings m = *store().Item(1);
    // With the row gone, the update matches nothing, yet the store still reports success.
    site.exec("DELETE FROM MailSettings");
    m.setId(5);
    m.setCompanyName("Gone");
    ASSERT_TRUE(store().Update(m).ok());
    EXPECT_EQ(site.scalar("SELECT count(*) FROM MailSettings").toInt(), 0);
    // The record is filed under its new id although no row has that id, and the 1K record from the
    // Load stays beside it.
    ASSERT_NE(store().Item("5K"), nullptr);
    EXPECT_EQ(store().Item("5K")->CompanyName(), "Gone");
    EXPECT_EQ(store().Count(), 2) << "the loaded record under 1K stays";
}

TEST_F(MailSettingssTest, AddGivesTheNewRowItsIdAndRemoveTakesItAway)
{
    ASSERT_TRUE(store().Load().ok());
    EXPECT_EQ(store().Count(), 0);
    MailSettings m;
    m.setCompanyName("New Site");
    m.setAppMode(2);
    // Add takes the record by reference and writes the new row's id into it.
    ASSERT_TRUE(store().Add(m).ok());
    EXPECT_EQ(m.id(), 1) << "the first row of an empty table";
    ASSERT_NE(store().Item("1K"), nullptr);
    const QMap<QString, QVariant> row = site.settingsRow(1);
    EXPECT_EQ(row["CompanyName"].toString(), "New Site");
    // Empty texts written as Null would make the next Load fail with 94, and the reload below
    // guards against that.
    EXPECT_EQ(row["CommUserName"], QVariant(QString(""))) << "empty texts are stored as texts, never Null";
    EXPECT_EQ(row["SendOnly"].toInt(), 0);
    EXPECT_EQ(row["ArchiveYN"].toInt(), 0);

    ASSERT_TRUE(store().Load().ok()) << "what Add wrote loads again";
    // Remove takes the record and deletes both its row and its entry in the store.
    ASSERT_TRUE(store().Remove(*store().Item(1)).ok());
    EXPECT_EQ(store().Count(), 0);
    EXPECT_EQ(site.scalar("SELECT count(*) FROM MailSettings").toInt(), 0);
}

// The purge days and the report mode go into integer columns that the agent
// reads as numbers: what cannot be one is refused before anything is written.
struct NumberCase {
    const char* name;
    // Passed to setInRmvDays as it is: a string as typed in the form, an int, or a null QVariant.
    QVariant typed;
    bool ok;
    QVariant stored;  // when ok
    int number = 0;   // when refused
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the store fixture with the parameter interface, so each case runs on a fresh site.
class DaysTest : public MailSettingssTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(DaysTest, AreWrittenAsWholeNumbersOrRefused)
{
    const NumberCase& c = GetParam();
    // CompanyName changes in the same update, so its value afterwards shows whether anything was
    // written at all.
    site.writeSettings({{"InRmvDays", 60}, {"CompanyName", "Before"}});
    ASSERT_TRUE(store().Load().ok());
    MailSettings m = *store().Item(1);
    m.setCompanyName("After");
    m.setInRmvDays(c.typed);
    const StoreStatus updated = store().Update(m);
    ASSERT_EQ(updated.ok(), c.ok) << updated.status.description().toStdString();
    const QMap<QString, QVariant> row = site.settingsRow();
    if (c.ok) {
        // Compares nullness first, because a Null column and the integer 0 would both convert to
        // 0.
        EXPECT_EQ(row["InRmvDays"].isNull(), c.stored.isNull());
        if (!c.stored.isNull()) {
            EXPECT_EQ(row["InRmvDays"].toLongLong(), c.stored.toLongLong());
        }
        EXPECT_EQ(row["CompanyName"].toString(), "After");
        return;
    }
    // The number tells the two refusals apart: 13 for text that is not a whole number, 6 for a
    // number out of range.
    EXPECT_EQ(updated.status.number(), c.number);
    EXPECT_TRUE(updated.status.description().contains("InRmvDays")) << updated.status.description().toStdString();
    EXPECT_EQ(updated.source, site.dir() + ".MailSettings.Update");
    // The refusal comes before any statement runs, so the old name and the 60 days remain.
    EXPECT_EQ(row["CompanyName"].toString(), "Before") << "a refused update writes nothing";
    EXPECT_EQ(row["InRmvDays"].toInt(), 60);
}

// Each case's name becomes the test name, so names must be unique identifiers. Traced cases: " 7 "
// is trimmed to 7, and blanks or an empty field store Null. "1.5" is not a whole number and gives
// 13. 40000 is above 32767, the largest signed 16-bit value, and gives 6.
INSTANTIATE_TEST_SUITE_P(
    Typed, DaysTest,
    ::testing::Values(NumberCase{"Digits", QString("14"), true, 14},
                      NumberCase{"DigitsWithBlanks", QString(" 7 "), true, 7},
                      NumberCase{"Zero", QString("0"), true, 0},
                      NumberCase{"ANumber", 45, true, 45},
                      NumberCase{"ClearedFieldStoresNull", QString(""), true, QVariant()},
                      NumberCase{"BlanksStoreNull", QString("   "), true, QVariant()},
                      NumberCase{"NullStaysNull", QVariant(), true, QVariant()},
                      NumberCase{"WordsAreATypeMismatch", QString("ten"), false, {}, 13},
                      NumberCase{"FractionsAreATypeMismatch", QString("1.5"), false, {}, 13},
                      NumberCase{"BeyondSixteenBitsOverflows", QString("40000"), false, {}, 6}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(MailSettingssTest, StatementFailuresCarryTheDatabasesWordsAndTheirSource)
{
    site.writeSettings();
    ASSERT_TRUE(store().Load().ok());
    const MailSettings m = *store().Item(1);
    // Dropping the table makes every statement fail with the database's own message.
    site.exec("DROP TABLE MailSettings");
    // Both calls run while the list is built, Update first, before the loop checks their statuses.
    for (const auto& [status, operation] :
         {std::pair{store().Update(m), "Update"}, std::pair{store().Remove(m), "Remove"}}) {
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(status.status.description().contains("no such table")) << status.status.description().toStdString();
        EXPECT_EQ(status.source, site.dir() + ".MailSettings." + operation);
    }
    // Load fails the same way and is tagged with its own operation name.
    const StoreStatus loaded = store().Load();
    EXPECT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.source, site.dir() + ".MailSettings.Load");
}

}  // namespace
}  // namespace parcelo
