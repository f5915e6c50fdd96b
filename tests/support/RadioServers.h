#pragma once
// The local radio servers (tests/fixtures/radio/*.py) run from a test: started with
// python3 from PATH, listening on 127.0.0.1, their request logs read back as JSON.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One Python server process; it writes its port to a file once it listens.
class LocalScriptServer {
public:
    quint16 port() const { return port_; }
    QString url(const QString &path) const;
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // SIGTERM and wait for the exit; the port is kept for restart().
    void stop();
    // Again on the same port, with the same options: the plug pulled and put back.
    bool restart();
    // Every request so far, one object per log line (kept across restarts).
    QList<QJsonObject> log() const;
    // Why start() failed, with what the script printed.
    QString errorString() const { return error_; }

protected:
    LocalScriptServer(const QString &script);
    ~LocalScriptServer();
    LocalScriptServer(const LocalScriptServer &) = delete;
    LocalScriptServer &operator=(const LocalScriptServer &) = delete;
    bool launch(quint16 port, const QStringList &arguments);

private:
    QString script_;
    QStringList arguments_;
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

// icy_server.py: /icy.mp3, /http.mp3, /drop.mp3, playlists, hostile answers...
class LocalIcyServer : public LocalScriptServer {
public:
    struct Options {
        QString mp3; // required: looped by every .mp3 path
        QString ogg; // /stream.ogg, 404 without
        QString aac; // /stream.aac (ADTS), 404 without
        int dropCount = 2;
        qint64 dropAfter = 262144;
        double titleEverySeconds = 3.0;
        int kbps = 128;
        int metaint = 8192;
        int burst = 65536;
    };
    explicit LocalIcyServer(const Options &options);
    explicit LocalIcyServer(const QString &mp3);
    // port 0: any free port.
    bool start(quint16 port = 0);
    const Options &options() const { return options_; }

private:
    Options options_;
};

// http_proxy.py: a forward proxy to 127.0.0.1 only, Basic authentication when a user is given.
class LocalProxy : public LocalScriptServer {
public:
    LocalProxy();
    bool start(const QString &user = QString(), const QString &password = QString(), quint16 port = 0);
    // http://127.0.0.1:PORT, or http://user:password@127.0.0.1:PORT.
    QString proxyUrl(bool withCredentials = false) const;

private:
    QString user_;
    QString password_;
};
