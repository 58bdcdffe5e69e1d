#pragma once

// Downloading the server's update package over UDP. First the size (skBuildFile), then the
// pieces (skUpdateFile at offsets 0, 1025, 2050, ...: one piece is what TCBSendFile.Buf holds),
// a few requests in flight, each asked again when its answer does not come. An answer counts
// only while this download runs, only from the server asked (address and port), only in the
// exact size of its kind, only for a piece still missing and only with the length that piece
// must have. Pieces go into a temporary file beside the target; the target is replaced only when
// every piece is there and the size is right, so a half-downloaded file never takes its place.

#include "client/core/ClientSettings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QVector>

#include <memory>

class QSaveFile;
class QTimer;
class UdpChannel;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, AskingSize, Fetching, Done, Failed };

    struct Tuning {
        int window = 4;             // requests in flight
        int retryMs = 1000;         // a request is asked again after this long without an answer
        int maxTries = 30;          // per request, the first one included
        qint64 maxSize = 512 << 20; // a larger announced size is refused
    };

    static constexpr int PieceSize = 1025;

    explicit UpdateDownload(QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setTuning(const Tuning& t) { m_tuning = t; }

    // Starts fetching the package from server:port into target (created or replaced at the end).
    // False (and failed()) when the socket or the temporary file cannot be had.
    bool start(const QHostAddress& server, quint16 port, const QString& target,
               const ProxySettings& proxy = {});
    // Stops; the temporary file is removed and the target left as it was.
    void cancel();

    Phase phase() const { return m_phase; }
    qint64 totalSize() const { return m_size; }
    qint64 receivedBytes() const { return m_received; }
    QString target() const { return m_target; }
    QString errorText() const { return m_error; }
    // SHA-256 of the finished file, in hexadecimal.
    QString sha256() const { return m_sha256; }
    quint16 localPort() const;
    // Datagrams dropped because they did not belong to this download.
    int refused() const { return m_refused; }

signals:
    void sizeKnown(qint64 size);
    void progress(qint64 received, qint64 total);
    void finished(const QString& path);
    void failed(const QString& reason);

private:
    void onDatagram(const QByteArray& data, const QHostAddress& from, quint16 port);
    void onTick();
    void askSize();
    void askPiece(int index);
    void fillWindow();
    void fail(const QString& reason);
    void complete();
    void reset();
    int pieceCount() const;
    int pieceLength(int index) const;

    Tuning m_tuning;
    UdpChannel* m_channel = nullptr;
    QTimer* m_tick = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    QHostAddress m_server;
    quint16 m_port = 0;
    QString m_target;
    Phase m_phase = Phase::Idle;
    qint64 m_size = 0;
    qint64 m_received = 0;
    QString m_error;
    QString m_sha256;
    int m_refused = 0;

    // Per piece: received, and for a request in flight the time it was sent and its tries.
    QVector<bool> m_have;
    QVector<qint64> m_sentAt; // 0 = not in flight
    QVector<int> m_tries;
    int m_next = 0; // lowest piece never asked
    int m_inFlight = 0;
    int m_sizeTries = 0;
    qint64 m_sizeAskedAt = 0;
};
