/*
 * Checks how parseConnectionText turns a provider connection string into ConnectionSettings or a
 * DbError. A table of cases drives one parameterized test: accepted texts are compared field by
 * field, refused ones by a fragment of the error description. A second test sends passwords
 * through quoteConnectionValue and back through the parser, which holds quoting and parsing to the
 * same rules.
 */
#include "platform/db/connection_text.h"
#include "platform/db/db_error.h"

#include <gtest/gtest.h>

using namespace tessaly::db;

namespace {

// A row with ok set to false is judged by text and errorContains alone, so its remaining expected
// columns are fillers.
struct Case {
    const char* name;
    const char* text;
    bool ok;
    Provider provider;
    const char* file;
    // Empty for a Jet file and also for the local server: both "(local)" and "." are expected to
    // come back as "".
    const char* host;
    int port;
    const char* database;
    const char* user;
    const char* password;
    bool integrated;
    const char* errorContains;
};

// The quoted and spliced rows belong together. Inside double quotes the semicolon is part of the
// password, so the host stays db1; without them the same characters form a second Data Source, and
// the text must be refused instead of one value winning.
const Case cases[] = {
    {"jet", "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/t/Connect_Data.mdb; Jet OLEDB:Database Password=brisklane;",
     true, Provider::Jet, "/opt/t/Connect_Data.mdb", "", 0, "", "", "", false, ""},
    {"sql_login",
     "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=Main_Data;Data Source=db1",
     true, Provider::SqlOleDb, "", "db1", 0, "Main_Data", "sa", "pw", false, ""},
    {"sql_integrated",
     "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=Main_Data;Data Source=(local)",
     true, Provider::SqlOleDb, "", "", 0, "Main_Data", "", "", true, ""},
    {"sql_host_port", "Provider=SQLOLEDB.1;Password=;User ID=u;Initial Catalog=MixedCase;Data Source=10.0.0.5,5433",
     true, Provider::SqlOleDb, "", "10.0.0.5", 5433, "MixedCase", "u", "", false, ""},
    {"sql_dot_is_local", "Provider=SQLOLEDB.1;User ID=u;Password=p;Initial Catalog=D;Data Source=.",
     true, Provider::SqlOleDb, "", "", 0, "D", "u", "p", false, ""},
    {"quoted_value_keeps_semicolon",
     "Provider=SQLOLEDB.1;Password=\"a;Data Source=evil\";User ID=u;Initial Catalog=D;Data Source=db1",
     true, Provider::SqlOleDb, "", "db1", 0, "D", "u", "a;Data Source=evil", false, ""},
    {"spliced_value_cannot_add_attribute",
     "Provider=SQLOLEDB.1;Password=a;Data Source=evil;User ID=u;Initial Catalog=D;Data Source=db1",
     false, Provider::SqlOleDb, "", "", 0, "", "", "", false, "twice"},
    {"equals_in_value", "Provider=SQLOLEDB.1;Password=a=b;User ID=u;Initial Catalog=D;Data Source=db1",
     true, Provider::SqlOleDb, "", "db1", 0, "D", "u", "a=b", false, ""},
    {"empty", "", false, Provider::Jet, "", "", 0, "", "", "", false, "empty"},
    {"blank", "   ", false, Provider::Jet, "", "", 0, "", "", "", false, "empty"},
    {"unknown_provider", "Provider=MSDASQL;Data Source=x", false, Provider::Jet, "", "", 0, "", "", "", false,
     "Unknown database provider \"MSDASQL\""},
    {"no_provider", "Data Source=x", false, Provider::Jet, "", "", 0, "", "", "", false, "no provider"},
    {"jet_without_file", "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=;", false, Provider::Jet, "", "", 0, "", "",
     "", false, "no database file"},
    {"bad_port", "Provider=SQLOLEDB.1;Initial Catalog=D;Data Source=h,port", false, Provider::SqlOleDb, "", "", 0, "",
     "", "", false, "port"},
};

class ConnectionTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConnectionTextTest, Parses)
{
    const Case& c = GetParam();
    if (!c.ok) {
        try {
            parseConnectionText(QString::fromUtf8(c.text));
            // Reached only when the parser returned without throwing; FAIL also leaves the test
            // body.
            FAIL() << "accepted " << c.text;
        } catch (const DbError& e) {
            // An empty fragment would match every description, so a refused row needs a real one.
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.errorContains)))
                << e.description().toStdString();
        }
        return;
    }
    const ConnectionSettings s = parseConnectionText(QString::fromUtf8(c.text));
    EXPECT_EQ(s.provider, c.provider);
    EXPECT_EQ(s.file.toStdString(), c.file);
    EXPECT_EQ(s.host.toStdString(), c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.database.toStdString(), c.database);
    EXPECT_EQ(s.user.toStdString(), c.user);
    EXPECT_EQ(s.password.toStdString(), c.password);
    EXPECT_EQ(s.integratedSecurity, c.integrated);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ConnectionTextTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionTextQuoting, QuotedValuesSurviveTheRoundTrip)
{
    for (const QString& pw : {QString("plain"), QString("se;mi"), QString("qu\"ote"), QString(" blank "),
                             QString("a';Data Source=x")}) {
        // The password sits ahead of other attributes, so a quote closed wrongly would disturb
        // what follows, which the host check below can reveal.
        const QString text = "Provider=SQLOLEDB.1;Password=" + quoteConnectionValue(pw)
                             + ";User ID=u;Initial Catalog=D;Data Source=h";
        const ConnectionSettings s = parseConnectionText(text);
        EXPECT_EQ(s.password, pw) << text.toStdString();
        EXPECT_EQ(s.host, "h");
    }
}

} // namespace
