// The only file that includes SQLite's header: the database handle and its prepared statements
// are owned here and nowhere else.
#include "store/SqliteConnection.h"

#include <QUrl>

#include <sqlite3.h>

#include <map>

namespace pellora {

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseDeleter>;

sqlite3_stmt* asStatement(void* statement)
{
    return static_cast<sqlite3_stmt*>(statement);
}

QString lastMessage(sqlite3* db, int code)
{
    if (db != nullptr && sqlite3_errcode(db) == code)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

void fill(SqliteConnection::Error* error, sqlite3* db, int code)
{
    if (error != nullptr) {
        error->code = code & 0xff;
        error->message = lastMessage(db, code);
        error->needsRecovery = code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY;
    }
}

int bind(sqlite3_stmt* statement, int index, const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return sqlite3_bind_null(statement, index);
    if (const auto* integer = std::get_if<qint64>(&value))
        return sqlite3_bind_int64(statement, index, *integer);
    if (const auto* real = std::get_if<double>(&value))
        return sqlite3_bind_double(statement, index, *real);
    if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        return sqlite3_bind_text64(statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    const auto& bytes = std::get<QByteArray>(value);
    // A zero-length blob must still be a blob, not NULL: bind it explicitly.
    if (bytes.isEmpty())
        return sqlite3_bind_zeroblob(statement, index, 0);
    return sqlite3_bind_blob64(statement, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                               SQLITE_TRANSIENT);
}

} // namespace

struct SqliteConnection::Handles {
    // Declared first so that it outlives the database handle that may call it.
    std::function<bool(int)> walCommitHook;
    std::function<void()> walCopied;
    DatabasePtr db;
    std::map<QString, StatementPtr> statements;
};

// ---- SqliteRow ---------------------------------------------------------------------------

int SqliteRow::columnCount() const
{
    return sqlite3_column_count(asStatement(m_statement));
}

bool SqliteRow::isNull(int column) const
{
    return sqlite3_column_type(asStatement(m_statement), column) == SQLITE_NULL;
}

qint64 SqliteRow::integer(int column) const
{
    return sqlite3_column_int64(asStatement(m_statement), column);
}

double SqliteRow::real(int column) const
{
    return sqlite3_column_double(asStatement(m_statement), column);
}

QString SqliteRow::text(int column) const
{
    auto* statement = asStatement(m_statement);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return data == nullptr ? QString() : QString::fromUtf8(data, size);
}

QByteArray SqliteRow::blob(int column) const
{
    auto* statement = asStatement(m_statement);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (data == nullptr)
        return sqlite3_column_type(statement, column) == SQLITE_NULL ? QByteArray() : QByteArray("");
    return QByteArray(data, size);
}

SqlValue SqliteRow::value(int column) const
{
    switch (sqlite3_column_type(asStatement(m_statement), column)) {
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return std::monostate {};
    }
}

// ---- SqliteConnection --------------------------------------------------------------------

SqliteConnection::SqliteConnection(std::unique_ptr<Handles> handles)
    : m_handles(std::move(handles))
{
}

SqliteConnection::~SqliteConnection()
{
    // Statements first: a handle with live statements would only be closed lazily.
    m_handles->statements.clear();
    m_handles->db.reset();
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path, Mode mode, Error* error)
{
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    QByteArray name;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        name = path.toUtf8();
        break;
    case Mode::ReadOnlyUnchanging:
        // The one open through a URI, made here from the path with every character that could
        // mean anything to a URI escaped, so only the parameter written here applies.
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, QByteArrayLiteral("/"))
            + QByteArrayLiteral("?immutable=1");
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        name = path.toUtf8();
        break;
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        name = path.toUtf8();
        break;
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY;
        name = QByteArrayLiteral(":memory:");
        break;
    }
    // A path is otherwise never interpreted as a URI, so no query text in it can change how it opens.
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    DatabasePtr db(raw);
    if (code != SQLITE_OK) {
        fill(error, db.get(), code);
        return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // A store file may have been edited by hand, so nothing it defines beyond plain tables runs:
    // - triggers and views in the file never run (our schema has neither): a planted trigger
    //   cannot change or delete rows on our saves, and reading a view fails;
    // - with the schema untrusted, functions with side effects and virtual tables cannot be
    //   reached from what the file defines (CHECK constraints, defaults, indexed expressions);
    // - defensive mode refuses SQL that could corrupt the file (writable_schema and the like).
    // What the file's tables say (columns, constraints, foreign keys) still applies: a hand-made
    // constraint can make a save fail, which is reported as a failed save, never as success.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    auto handles = std::make_unique<Handles>();
    handles->db = std::move(db);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(std::move(handles)));
}

void* SqliteConnection::prepared(const QString& sql, Error* error)
{
    auto found = m_handles->statements.find(sql);
    if (found != m_handles->statements.end())
        return found->second.get();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v3(m_handles->db.get(), utf8.constData(), static_cast<int>(utf8.size()),
                                        SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (code != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        fill(error, m_handles->db.get(), code == SQLITE_OK ? SQLITE_MISUSE : code);
        return nullptr;
    }
    auto* statement = raw;
    m_handles->statements.emplace(sql, StatementPtr(raw));
    return statement;
}

bool SqliteConnection::query(const QString& sql, std::span<const SqlValue> parameters,
                             const std::function<bool(const SqliteRow&)>& row, Error* error)
{
    auto* statement = asStatement(prepared(sql, error));
    if (statement == nullptr)
        return false;
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset { statement };

    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int code = bind(statement, static_cast<int>(i) + 1, parameters[i]);
        if (code != SQLITE_OK) {
            fill(error, m_handles->db.get(), code);
            return false;
        }
    }
    const SqliteRow current(statement);
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            return true;
        if (code != SQLITE_ROW) {
            fill(error, m_handles->db.get(), code);
            return false;
        }
        if (row && !row(current))
            return true;
    }
}

bool SqliteConnection::execute(const QString& sql, std::span<const SqlValue> parameters, Error* error)
{
    return query(sql, parameters, {}, error);
}

bool SqliteConnection::executeScript(const QString& sql, Error* error)
{
    char* message = nullptr;
    const int code = sqlite3_exec(m_handles->db.get(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        fill(error, m_handles->db.get(), code);
        if (error != nullptr && message != nullptr)
            error->message = QString::fromUtf8(message);
        sqlite3_free(message);
        return false;
    }
    return true;
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_handles->db.get());
}

bool SqliteConnection::isReadOnly() const
{
    return sqlite3_db_readonly(m_handles->db.get(), "main") == 1;
}

void SqliteConnection::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_handles->db.get(), milliseconds);
}

void SqliteConnection::leaveTheLogAtClose()
{
    sqlite3_db_config(m_handles->db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SqliteConnection::setWalCommitHook(std::function<bool(int walPages)> hook, std::function<void()> copied)
{
    m_handles->walCommitHook = std::move(hook);
    m_handles->walCopied = std::move(copied);
    sqlite3_wal_hook(
        m_handles->db.get(),
        [](void* handles, sqlite3* db, const char* name, int pages) {
            // SQLite's own hook checkpoints from here too: the commit's write lock is released.
            // A copy that cannot be made now (another is under way) is of no harm to the commit.
            auto* own = static_cast<Handles*>(handles);
            if (own->walCommitHook(pages)) {
                sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                if (own->walCopied)
                    own->walCopied();
            }
            return SQLITE_OK;
        },
        m_handles.get());
}

QString SqliteConnection::libraryVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

} // namespace pellora
