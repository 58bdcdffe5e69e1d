/*
 * Turns CSV text into departments, jobs and accounts. parseCsv splits the text into records, each
 * tagged with the line it starts on. importOrganisationCsvText checks the first record against the
 * fixed eight-column header, then handles every later record on its own: it either creates a
 * department path only, or validates and adds one account. Departments and jobs are looked up, or
 * created, through OrgStore inside the same transaction as the row that needs them. A reason text
 * or DbError thrown for a row goes into the rejected list and the next row goes on;
 * importOrganisationCsv only reads and decodes the file first.
 */
#include "server/core/org/OrgImport.h"

#include "common/ShortString.h"
#include "server/core/rules/ValueRules.h"
#include "server/core/storage/Database.h"
#include "server/core/storage/PasswordHasher.h"
#include "server/core/storage/stores/OrgStore.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <optional>

QList<CsvRecord> parseCsv(const QString& text) {
    QList<CsvRecord> out;
    CsvRecord rec;
    QString field;
    bool inQuotes = false;
    // Set by a comma or a quote, so a line holding only "" or a comma still counts as a record,
    // while a truly blank line (one empty field, no content) is dropped at the check below.
    bool recordHasContent = false;
    int line = 1;
    rec.line = 1;
    auto endField = [&] {
        rec.fields << field;
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        if (recordHasContent || rec.fields.size() > 1 || !rec.fields.first().isEmpty()) out << rec;
        rec = CsvRecord{};
        recordHasContent = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote character; the second quote
                // is skipped.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // A line break inside quotes stays in the field and still advances the count, so
                // later records keep their true line numbers; this record keeps the line it
                // started on.
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
            continue;
        }
        // A quote anywhere opens a quoted stretch, so ab"c,d"e outside quotes becomes the one
        // field abc,de.
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            recordHasContent = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            recordHasContent = true;
        } else if (c == QLatin1Char('\r')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
            rec.line = line;
        } else {
            field += c;
        }
    }
    // Text that ends in a newline leaves everything empty here, so no extra record is added; an
    // unclosed quote ends its record here with the rest of the text in the field.
    if (!field.isEmpty() || !rec.fields.isEmpty() || recordHasContent) endRecord();
    return out;
}

namespace {

// The header must have exactly these names in this order.
const QStringList kHeader = {QStringLiteral("department"), QStringLiteral("login"), QStringLiteral("name"),
                             QStringLiteral("password"),   QStringLiteral("job"),   QStringLiteral("level"),
                             QStringLiteral("send"),       QStringLiteral("board")};

// Length in bytes of gbk::encode's output: the limits below count these bytes, not characters.
int gbkLength(const QString& s) {
    return int(gbk::encode(s).size());
}

// Finds or creates the department path; throws a reason text for the row.
int departmentFor(OrgStore& store, const QString& path) {
    // SkipEmptyParts turns "A//B/" into A and B; a part of spaces only survives the split but
    // fails the trimmed check below.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) throw QStringLiteral("部门为空");
    // 0 is the parent of the path's first step.
    int parent = 0;
    for (QString name : parts) {
        name = name.trimmed();
        if (name.isEmpty() || gbkLength(name) > 60)
            throw QStringLiteral("部门名“%1”为空或超过 60 字节").arg(name);
        // Each step of the path is looked up below the previous one: two branches may well
        // both have a department of the same name.
        if (const std::optional<int> found = store.findDepartment(name, parent)) {
            parent = *found;
            continue;
        }
        parent = store.addDepartment(name, parent);
    }
    return parent;
}

int jobFor(OrgStore& store, const QString& job) {
    // No job gives 0; the name is used as given, since the caller already trimmed it.
    if (job.isEmpty()) return 0;
    if (gbkLength(job) > 40) throw QStringLiteral("职务名超过 40 字节");
    if (const std::optional<int> found = store.findJob(job)) return *found;
    return store.addJob(job);
}

// 24 bytes filled as six quint32 values, base64-encoded into 32 characters.
QString randomPassword() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64());
}

// toInt fails on an empty text too, so a blank level, send or board rejects the row; what names
// the column in the message.
int numberField(const QString& text, const char* what) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) throw QStringLiteral("%1 不是数字：“%2”").arg(QString::fromUtf8(what), text);
    return v;
}

} // namespace

OrgImportResult importOrganisationCsvText(Database& db, const QString& text) {
    OrgImportResult result;
    QList<CsvRecord> records = parseCsv(text);
    if (records.isEmpty()) {
        result.error = QStringLiteral("文件为空");
        return result;
    }
    QStringList header;
    for (const QString& h : records.first().fields)
        header << h.trimmed().toLower();
    // Names are compared after trimming and lowercasing, so " Login " matches; an extra, missing
    // or reordered column refuses the whole file before any row is touched.
    if (header != kHeader) {
        result.error = QStringLiteral("表头应为 %1").arg(kHeader.join(QLatin1Char(',')));
        return result;
    }
    records.removeFirst();
    OrgStore store(db);
    for (const CsvRecord& r : records) {
        auto reject = [&](const QString& why) {
            result.rejected << QStringLiteral("第 %1 行：%2").arg(r.line).arg(why);
        };
        if (r.fields.size() != kHeader.size()) {
            reject(QStringLiteral("应有 %1 列，实有 %2 列").arg(kHeader.size()).arg(r.fields.size()));
            continue;
        }
        const QString department = r.fields[0].trimmed();
        const QString login = r.fields[1].trimmed();
        const QString name = r.fields[2].trimmed();
        // Not trimmed: spaces belong to the password.
        const QString password = r.fields[3];
        const QString job = r.fields[4].trimmed();
        // A row naming only a department creates it (the export writes one for a department
        // without accounts).
        bool departmentOnly = login.isEmpty();
        // Checks columns 2 to 7, password included (trimmed just for this test). Example:
        // "总部/研发部,,,,,,," creates only that path; ",,,,,,," is rejected because the department is
        // empty.
        for (int i = 2; i < r.fields.size() && departmentOnly; ++i)
            departmentOnly = r.fields[i].trimmed().isEmpty();
        if (departmentOnly) {
            try {
                // The commit comes only after every step of the path exists.
                Transaction tx(db);
                departmentFor(store, department);
                tx.commit();
                ++result.departmentsOnly;
            } catch (const QString& why) {
                reject(why);
            } catch (const DbError& e) {
                reject(QStringLiteral("数据库错误：%1").arg(e.text()));
            }
            continue;
        }
        try {
            // The checks that need no transaction come first.
            if (login.isEmpty() || gbkLength(login) > 20) throw QStringLiteral("登录名为空或超过 20 字节");
            if (name.isEmpty() || gbkLength(name) > 40) throw QStringLiteral("姓名为空或超过 40 字节");
            if (const QString why = valuerules::displayNameProblem(name); !why.isEmpty())
                throw QStringLiteral("姓名不可用：%1").arg(why);
            // The login record carries at most 20 bytes of password: a longer one could never be typed.
            if (gbkLength(password) > 20) throw QStringLiteral("密码超过 20 字节");
            const int level = numberField(r.fields[5], "level");
            const int send = numberField(r.fields[6], "send");
            const int board = numberField(r.fields[7], "board");
            if (board != 0 && board != 1) throw QStringLiteral("board 只能是 0 或 1");
            if (!store.levelExists(level)) throw QStringLiteral("没有编号为 %1 的级别").arg(level);
            if (!store.sendRightExists(send)) throw QStringLiteral("没有编号为 %1 的发送权限").arg(send);
            // Without a password (an exported file never holds one) the account gets a random
            // one nobody knows: it cannot log in until an administrator sets a password.
            const bool locked = password.isEmpty();
            // Hashed before the transaction opens, so the transaction is not held open while the
            // hash is computed.
            const QString hash = PasswordHasher::hash(locked ? randomPassword() : password);

            Transaction tx(db);
            // Checked inside the transaction, against what the database holds at this point.
            if (store.loginTaken(login)) throw QStringLiteral("登录名“%1”已存在").arg(login);
            OrgStore::NewAccount account;
            account.deptId = departmentFor(store, department);
            account.jobId = jobFor(store, job);
            account.name = name;
            account.login = login;
            account.passwordHash = hash;
            account.levelId = level;
            account.sendId = send;
            account.boardId = board;
            // Two accounts under one display name could not be told apart in any message.
            if (store.nameTaken(name)) throw QStringLiteral("姓名“%1”已被其他用户使用").arg(name);
            store.addAccount(account);
            tx.commit();
            ++result.added;
            if (locked) result.withoutPassword << login;
        } catch (const QString& why) {
            reject(why);
        } catch (const DbError& e) {
            reject(QStringLiteral("数据库错误：%1").arg(e.text()));
        }
    }
    return result;
}

OrgImportResult importOrganisationCsv(Database& db, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        OrgImportResult r;
        r.error = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return r;
    }
    QByteArray raw = f.readAll();
    // Strips the UTF-8 byte order mark; otherwise the first header name would start with U+FEFF
    // and fail the header match.
    if (raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(raw);
    // One invalid byte anywhere refuses the whole file.
    if (utf8.hasError()) {
        OrgImportResult r;
        r.error = QStringLiteral("%1 不是 UTF-8 文本").arg(path);
        return r;
    }
    return importOrganisationCsvText(db, text);
}
