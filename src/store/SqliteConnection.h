#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <variant>

namespace pellora {

// One value crossing into or out of SQL. Every value reaches a statement as a bound parameter.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The current row of a running query; valid only inside the row callback.
class SqliteRow {
public:
    int columnCount() const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    SqlValue value(int column) const;

private:
    friend class SqliteConnection;
    explicit SqliteRow(void* statement) : m_statement(statement) { }
    void* m_statement;
};

// The one owner of a SQLite database handle. Statements are prepared once and cached, so the
// same SQL text run again costs only the binding and stepping.
class SqliteConnection {
public:
    enum class Mode {
        ReadOnly,         // never writes to the file (nor checkpoints a journal into it)
        // Reads the file as it stands, without the shared index or journal SQLite would otherwise
        // make beside a WAL store (a folder that cannot be written): no locks, and nothing in a
        // journal is seen. Only for a file nobody writes while it is open.
        ReadOnlyUnchanging,
        ReadWrite,        // an existing file only; read-only when the file cannot be written
        ReadWriteCreate,  // creates the file when it is missing
        Memory,           // a private in-memory database; no file at all
    };

    struct Error {
        int code = 0;     // SQLite's primary result code
        QString message;  // SQLite's own explanation
        // A read-only connection met a hot rollback journal or a WAL index that only a writer can
        // recover: the file is not damaged, it needs SQLite's own recovery on a read-write open.
        bool needsRecovery = false;
    };

    // Opens `path` (ignored for Memory). On failure returns null and fills `error`.
    static std::unique_ptr<SqliteConnection> open(const QString& path, Mode mode, Error* error);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one statement to completion. False with `error` filled on failure.
    bool execute(const QString& sql, std::span<const SqlValue> parameters = {}, Error* error = nullptr);

    // Runs one query and calls `row` for every result row in order; `row` returns false to stop.
    bool query(const QString& sql, std::span<const SqlValue> parameters,
               const std::function<bool(const SqliteRow&)>& row, Error* error = nullptr);

    // Runs several statements without parameters (schema set-up only).
    bool executeScript(const QString& sql, Error* error = nullptr);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    bool isReadOnly() const;
    void setBusyTimeout(int milliseconds);
    // Closing leaves the write-ahead log beside the file as it is: no copy into the file, no
    // removal, even when this is the last connection. For a connection that may no longer be the
    // only one using the log's name (its file was replaced at the path).
    void leaveTheLogAtClose();

    // Called on the committing thread after every commit into a write-ahead log (a transaction's
    // or a single statement's), with the pages the log then holds; returning true has this
    // connection copy the log into the file there and then (a passive checkpoint, which waits
    // for nobody), and `copied` is then called once the copy is made. Setting one turns off
    // SQLite's own checkpoint after commits.
    void setWalCommitHook(std::function<bool(int walPages)> hook, std::function<void()> copied = {});

    static QString libraryVersion();

private:
    struct Handles;
    explicit SqliteConnection(std::unique_ptr<Handles> handles);
    void* prepared(const QString& sql, Error* error);

    std::unique_ptr<Handles> m_handles;
};

} // namespace pellora
