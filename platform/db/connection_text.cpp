/*
 * Turns a provider-style connection text into a ConnectionSettings and quotes single values so
 * that they can be put into such a text. Parsing first splits the whole text into name and value
 * pairs, then refuses repeated names, and only then picks the fields that the named provider uses.
 * Malformed input ends in a DbError, so a caller never gets half-filled settings. The quoting
 * function mirrors the splitter's rules: a change to one has to be matched in the other.
 */
#include "connection_text.h"

#include "db_error.h"
#include "write_lock.h"

#include <QSet>

namespace tessaly::db {

namespace {

struct Attribute {
    QString key;   // lower case, inner blanks kept
    // Outer quotes are gone and doubled ones reduced to one; blanks inside quotes are kept, while
    // an unquoted value is trimmed.
    QString value;
};

// Splits "k=v;k2=v2" the way provider texts are written: a value may be wrapped in double or
// single quotes (the quote doubled inside it) and then may hold ';' and '='.
std::vector<Attribute> splitAttributes(const QString& text)
{
    std::vector<Attribute> out;
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        int eq = text.indexOf('=', pos);
        int semi = text.indexOf(';', pos);
        // The next ';' comes before the next '=', or no '=' is left, so this part cannot be a
        // pair.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without '=' is allowed only when it is blank (";;" or a trailing ';').
            int end = semi < 0 ? n : semi;
            if (!text.mid(pos, end - pos).trimmed().isEmpty())
                throw DbError(messageText("数据库连接设置中的 \"%1\" 没有值。", "The connection text has a part without a value: \"%1\".")
                                  .arg(text.mid(pos, end - pos).trimmed()));
            // Without a further ';' this becomes n + 1, which ends the loop.
            pos = end + 1;
            continue;
        }
        Attribute a;
        a.key = text.mid(pos, eq - pos).trimmed().toLower();
        if (a.key.isEmpty()) throw DbError(messageText("数据库连接设置中有一个值没有名称。", "The connection text has a value without a name."));
        int v = eq + 1;
        while (v < n && text[v] == ' ') ++v;
        // Only a quote that opens the value counts; one further in, as in ab"c, is an ordinary
        // character. This branch must not use `semi`, which may lie inside the quotes: in
        // k="a;b";x=1 the value is a;b and scanning resumes at x.
        if (v < n && (text[v] == '"' || text[v] == '\'')) {
            const QChar quote = text[v];
            QString value;
            int k = v + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == quote) {
                    // A doubled quote stands for one character and does not end the value: "a""b"
                    // reads as a"b.
                    if (k + 1 < n && text[k + 1] == quote) {
                        value += quote;
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                value += text[k++];
            }
            if (!closed) throw DbError(messageText("数据库连接设置中的引号没有结束。", "The connection text has an unclosed quote."));
            while (k < n && text[k] == ' ') ++k;
            if (k < n && text[k] != ';')
                throw DbError(messageText("数据库连接设置中带引号的值后面还有其他内容。", "The connection text has text after a quoted value."));
            a.value = value;
            pos = k + 1;
        } else {
            int end = semi < 0 ? n : semi;
            // The name ended at the first '=', so later ones belong to the value: k=a=b gives a=b.
            // Nothing after the '=' gives an empty value, which is accepted here.
            a.value = text.mid(eq + 1, end - eq - 1).trimmed();
            pos = end + 1;
        }
        out.push_back(a);
    }
    return out;
}

} // namespace

ConnectionSettings parseConnectionText(const QString& text)
{
    if (text.trimmed().isEmpty()) throw DbError(messageText("数据库连接设置为空。", "The database connection text is empty."));

    const std::vector<Attribute> attrs = splitAttributes(text);
    QSet<QString> seen;
    QString provider;
    for (const Attribute& a : attrs) {
        // A second attribute of the same name can only come from a value that was spliced in
        // unquoted; refuse rather than guess which one was meant.
        if (seen.contains(a.key))
            throw DbError(messageText("数据库连接设置中的 \"%1\" 出现了两次。", "The connection text names \"%1\" twice.").arg(a.key));
        seen.insert(a.key);
        if (a.key == "provider") provider = a.value;
    }

    ConnectionSettings s;
    // An absent attribute and an empty one both come back as empty text, so the checks below treat
    // them alike.
    auto get = [&](const char* key) {
        for (const Attribute& a : attrs)
            if (a.key == QLatin1String(key)) return a.value;
        return QString();
    };

    const QString p = provider.trimmed().toLower();
    if (p == "microsoft.jet.oledb.4.0") {
        s.provider = Provider::Jet;
        s.file = get("data source");
        s.jetPassword = get("jet oledb:database password");
        if (s.file.isEmpty()) throw DbError(messageText("数据库连接设置中没有数据库文件。", "The connection text names no database file."));
        return s;
    }
    if (p == "sqloledb.1" || p == "sqloledb") {
        s.provider = Provider::SqlOleDb;
        QString source = get("data source").trimmed();
        if (source == "(local)" || source == "." || source.isEmpty()) {
            // The local server, reached through its socket: host stays empty.
        } else {
            // The port follows the last comma: "db1,5433" gives host db1 and port 5433. Without a
            // comma s.port keeps its initial value.
            int comma = source.lastIndexOf(',');
            if (comma >= 0) {
                bool ok = false;
                int port = source.mid(comma + 1).trimmed().toInt(&ok);
                if (!ok || port <= 0 || port > 65535)
                    throw DbError(messageText("\"%1\" 中的服务器端口不是有效的端口号。", "The server port in \"%1\" is not a port number.").arg(source));
                s.port = port;
                source = source.left(comma).trimmed();
            }
            s.host = source;
        }
        s.database = get("initial catalog");
        if (s.database.isEmpty()) throw DbError(messageText("数据库连接设置中没有数据库名称。", "The connection text names no database."));
        const QString integrated = get("integrated security").trimmed().toLower();
        // With integrated security, a user or password in the text is ignored and both fields stay
        // unset.
        s.integratedSecurity = integrated == "sspi" || integrated == "true" || integrated == "yes";
        if (!s.integratedSecurity) {
            s.user = get("user id");
            s.password = get("password");
        }
        return s;
    }
    if (provider.isEmpty()) throw DbError(messageText("数据库连接设置中没有数据库类型。", "The connection text names no provider."));
    throw DbError(messageText("未知的数据库类型 \"%1\"。", "Unknown database provider \"%1\".").arg(provider));
}

QString quoteConnectionValue(const QString& value)
{
    // Blanks at either end need quotes because the splitter trims unquoted values. An '=' needs
    // none, since the splitter cuts at the first one only.
    const bool needs = value.contains(';') || value.contains('"') || value.contains('\'')
                       || value != value.trimmed();
    if (!needs) return value;
    QString v = value;
    // Inner quotes are doubled before the outer pair is added, so a;b"c becomes "a;b""c". Single
    // quotes stay as they are, being ordinary characters within double quotes.
    v.replace('"', "\"\"");
    return '"' + v + '"';
}

} // namespace tessaly::db
