#include "tests/support/TestDatabase.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/db/Odbc.h"
#include "platform/files/Utf8Path.h"
#include "platform/text/Ascii.h"

namespace test_support {
namespace {

const char* const kPostgresVariable = "PRICE_UPDATER_TEST_PG";

std::string postgresBase() {
    const char* text = std::getenv(kPostgresVariable);
    if (text == nullptr || *text == '\0') {
        throw std::runtime_error(
            std::string(kPostgresVariable) +
            " is not set: run the tests through scripts/test, which starts the PostgreSQL server");
    }
    return text;
}

// A name no other fixture of this or another process uses at the same time.
std::string uniqueName(std::string_view prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(++counter) +
           "_" + std::to_string(random() % 1000000);
}

#ifdef _WIN32
using Socket = SOCKET;
Socket openSocket() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
bool socketMade(Socket socket) {
    return socket != INVALID_SOCKET;
}
void closeSocket(Socket socket) {
    ::closesocket(socket);
}
#else
using Socket = int;
Socket openSocket() {
    return ::socket(AF_INET, SOCK_STREAM, 0);
}
bool socketMade(Socket socket) {
    return socket >= 0;
}
void closeSocket(Socket socket) {
    ::close(socket);
}
#endif

// A loopback port with nothing listening on it.
int closedPort() {
    const Socket socket = openSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socketMade(socket) || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    closeSocket(socket);
    return ntohs(address.sin_port);
}

void runOn(db::Connection& connection, std::string_view statement) {
    db::Query query(connection);
    query.setSql(statement);
    query.execute();
}

}  // namespace

#ifdef _WIN32
// Under Wine the driver is the machine's own, reached through Wine's ODBC bridge, and takes the
// Unix path of the file (of its nearest existing folder, the rest appended).
std::string driverPath(const std::filesystem::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return files::utf8Text(path);
    std::filesystem::path folder = path.parent_path(), rest = path.filename();
    while (!std::filesystem::exists(folder) && folder.has_relative_path()) {
        rest = folder.filename() / rest;
        folder = folder.parent_path();
    }
    char* name = unixName(folder.wstring().c_str());
    if (name == nullptr) return files::utf8Text(path);
    const std::u8string tail = rest.generic_u8string();
    std::string unix = std::string(name) + "/" + std::string(tail.begin(), tail.end());
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}
#else
std::string driverPath(const std::filesystem::path& path) {
    return files::utf8Text(path);
}
#endif

std::string withAttribute(std::string_view text, std::string_view key, std::string_view value) {
    const std::string attribute = std::string(key) + "=" + std::string(value);
    std::string result;
    bool replaced = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::string_view part = text.substr(pos, end - pos);
        const std::string_view name = text::trim(part.substr(0, part.find('=')), text::isBlank);
        if (!part.empty()) {
            const bool isKey = text::equalsNoCase(name, key);
            result += (result.empty() ? "" : ";") + (isKey ? attribute : std::string(part));
            replaced |= isKey;
        }
        pos = end + 1;
    }
    if (!replaced) result += (result.empty() ? "" : ";") + attribute;
    return result;
}

std::vector<Backend> allBackends() {
    return {Backend::SQLite3, Backend::PostgreSQL};
}

std::string backendName(Backend backend) {
    return backend == Backend::SQLite3 ? "SQLite3" : "PostgreSQL";
}

void PrintTo(Backend backend, std::ostream* out) {
    *out << backendName(backend);
}

ScratchDatabase::ScratchDatabase(Backend backend) : backend_(backend) {
    if (backend == Backend::SQLite3) {
        folder_.emplace("price-updater-db");
        // The layer opens existing files only; an empty file is an empty database.
        writeFile(folder_->path() / "test.sqlite", "");
        // A throw-away file needs no sync to disk after every commit.
        connectionText_ = "Driver={SQLite3};SyncPragma=OFF;Database=" +
                          driverPath(folder_->path() / "test.sqlite");
        return;
    }
    const std::string base = postgresBase();
    databaseName_ = uniqueName("pu_");
    db::Connection admin;
    admin.open(base);
    runOn(admin, "CREATE DATABASE " + databaseName_);
    connectionText_ = withAttribute(base, "Database", databaseName_);
}

ScratchDatabase::~ScratchDatabase() {
    connection_.close();
    if (backend_ == Backend::SQLite3) return;  // the folder goes with folder_
    try {
        db::Connection admin;
        admin.open(postgresBase());
        runOn(admin, "DROP DATABASE IF EXISTS " + databaseName_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // A database left behind goes with the throw-away server.
    }
}

std::vector<BadConnection> ScratchDatabase::badConnections() const {
    if (backend_ == Backend::SQLite3) {
        const std::filesystem::path& folder = folder_->path();
        return {
            {.what = "absent folder",
             .connectionText =
                 "Driver={SQLite3};Database=" + driverPath(folder / "absent" / "test.sqlite"),
             .sqlState = "HY000",
             .message = "connect failed"},
            {.what = "absent database",
             .connectionText = "Driver={SQLite3};Database=" + driverPath(folder / "absent.sqlite"),
             .sqlState = "HY000",
             .message = "connect failed",
             .absentFile = folder / "absent.sqlite"},
            {.what = "absent driver",
             .connectionText =
                 "Driver={No Such Driver};Database=" + driverPath(folder / "test.sqlite"),
             .sqlState = "01000",
             .message = "Can't open lib"},
        };
    }
    return {
        {.what = "absent server",
         .connectionText = withAttribute(connectionText_, "Port", std::to_string(closedPort())),
         .sqlState = "08001",
         .message = "Connection refused"},
        {.what = "absent database",
         .connectionText = withAttribute(connectionText_, "Database", uniqueName("absent_")),
         .sqlState = "08001",
         .message = "does not exist"},
        {.what = "wrong password",
         .connectionText = withAttribute(connectionText_, "Pwd", "not-the-password"),
         .sqlState = "08001",
         .message = "password authentication failed"},
    };
}

db::Connection& ScratchDatabase::fixtureConnection() {
    if (!connection_.isOpen()) connection_.open(connectionText_);
    return connection_;
}

void ScratchDatabase::run(std::string_view statement) {
    runOn(fixtureConnection(), statement);
}

void ScratchDatabase::run(std::initializer_list<std::string_view> statements) {
    for (std::string_view statement : statements) run(statement);
}

std::vector<std::vector<std::string>> ScratchDatabase::rows(std::string_view select) {
    db::Query query(fixtureConnection());
    query.setSql(select);
    query.open();
    std::vector<std::vector<std::string>> result;
    while (query.next()) {
        std::vector<std::string>& row = result.emplace_back();
        for (std::size_t column = 0; column < query.fieldCount(); ++column) {
            row.push_back(query.isNullField(column) ? "<NULL>" : query.textField(column));
        }
    }
    return result;
}

void ScratchDatabase::cutOffOtherConnections() {
    if (backend_ == Backend::PostgreSQL) {
        run("select pg_terminate_backend(pid) from pg_stat_activity "
            "where datname = current_database() and pid <> pg_backend_pid()");
        return;
    }
    connection_.close();
    const std::filesystem::path file = folder_->path() / "test.sqlite";
    const std::filesystem::path copy = folder_->path() / "copy.sqlite";
    std::filesystem::copy_file(file, copy);
    std::filesystem::rename(copy, file);
}

void ScratchDatabase::restoreFile(bool removeFirst) {
    connection_.close();
    const std::filesystem::path file = folder_->path() / "test.sqlite";
    const std::filesystem::path copy = folder_->path() / "copy.sqlite";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    if (removeFirst) {
        std::filesystem::remove(file);
    } else {
        std::filesystem::rename(file, folder_->path() / "moved.sqlite");
    }
    std::filesystem::rename(copy, file);
}

void ScratchDatabase::drop() {
    connection_.close();
    db::Connection admin;
    admin.open(postgresBase());
    runOn(admin, "DROP DATABASE " + databaseName_ + " WITH (FORCE)");
}

// Straight on ODBC: the database layer always commits each statement, and a driver in autocommit
// mode may end a transaction begun by a statement of its own.
struct HeldLock::Handles {
    db::detail::EnvironmentHandle environment{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
    db::detail::ConnectionHandle connection;
    bool connected = false;

    ~Handles() {
        if (!connected) return;
        SQLEndTran(SQL_HANDLE_DBC, connection.get(), SQL_ROLLBACK);
        SQLDisconnect(connection.get());
    }
};

HeldLock::HeldLock(const ScratchDatabase& database, std::string_view lockingStatement)
    : handles_(std::make_unique<Handles>()) {
    using db::detail::check;
    Handles& h = *handles_;
    check(SQLSetEnvAttr(h.environment.get(), SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, h.environment.get(), "SQLSetEnvAttr");
    h.connection = db::detail::ConnectionHandle(SQL_HANDLE_ENV, h.environment.get());
    const SQLHDBC dbc = h.connection.get();
    std::string text = database.connectionText();
    check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                           0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    h.connected = true;
    check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr(autocommit)");
    db::detail::StatementHandle statement(SQL_HANDLE_DBC, dbc);
    std::string sql(lockingStatement);
    check(SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS),
          SQL_HANDLE_STMT, statement.get(), "SQLExecDirect", true);
}

HeldLock::~HeldLock() = default;

}  // namespace test_support
