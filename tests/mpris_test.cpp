// The desktop's media interface on a private session bus (the suite runs under dbus-run-session):
// PlayPause over MPRIS pauses and plays the movie, the metadata carries its title and length,
// SetPosition seeks, the status changes are signalled, and the screen saver (a fake one on the
// bus, recording its calls) is inhibited while the movie plays and released on pause and exit.
#include "platform/messages.h"
#include "playback/movie_document.h"
#include "tests/gated_clock.h"
#include "tools/writer/movie_writer.h"
#include "ui/mpris.h"
#include "ui/player_window.h"
#include "ui/viewing_controls.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <mutex>

using namespace zp;
namespace w = zp::writer;

namespace {

// The desktop's screen saver, as far as inhibiting goes; it lives on a thread of its own, so that
// a caller on the window's thread may wait for its answer.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls() {
        std::lock_guard g(m_lock);
        return m_calls;
    }
public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        std::lock_guard g(m_lock);
        m_calls << QString("Inhibit %1").arg(m_next);
        Q_UNUSED(application);
        Q_UNUSED(reason);
        return m_next++;
    }
    void UnInhibit(uint cookie) {
        std::lock_guard g(m_lock);
        m_calls << QString("UnInhibit %1").arg(cookie);
    }

private:
    std::mutex m_lock;
    QStringList m_calls;
    uint m_next = 100;
};

// Records the player's property changes as the desktop hears them.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
public slots:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        if (interface == MprisService::kPlayerInterface) changes << properties;
    }
};

QImage picture(int i) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(40 * i % 256, 90, 140));
    return img;
}

QString makeProgram(const QString& path) {
    std::vector<QImage> images;
    for (int i = 0; i < 5; ++i)
        images.push_back(picture(i));
    // Frames at 0, 10, 30, 35 and 60 s; 63 s in all.
    w::MovieRecipe recipe;
    recipe.header = w::makeHeader(3, 0, "Didevoz Irizi Ver. 3.0, Ent.", QString(), QString(),
                                  QString::fromUtf8("터미널 강의 Terminal lesson"));
    recipe.frames =
        w::frameTrackSection(w::frameTrackFromImages(images, 32, {10000, 20000, 5000, 25000, 3000}));
    w::writeFile(path, w::selfRunning(w::Bytes(512, 0x90), w::movieBytes(recipe)));
    return path;
}

} // namespace

class MprisTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LaunchOptions m_options;

    // A call of the client, waited for while the window's thread goes on.
    QDBusMessage call(QDBusConnection& bus, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.zephra", MprisService::kPath,
                                                        interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = bus.asyncCall(m);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000)) return QDBusMessage();
        return pending.reply();
    }
    QVariant property(QDBusConnection& bus, const QString& name) {
        const QDBusMessage reply = call(bus, "org.freedesktop.DBus.Properties", "Get",
                                        {QString(MprisService::kPlayerInterface), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QVariant();
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

private slots:
    void playPauseMetadataAndTheScreenSaver() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus (run under dbus-run-session)");
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));

        QThread saverThread;
        FakeScreenSaver saver;
        saver.moveToThread(&saverThread);
        saverThread.start();
        // The saver's thread ends before the saver goes, however the test ends.
        struct Ending {
            QThread& thread;
            ~Ending() {
                thread.quit();
                thread.wait();
            }
        } ending{saverThread};
        QDBusConnection saverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "screen-saver");
        QVERIFY(
            saverBus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(saverBus.registerService("org.freedesktop.ScreenSaver"));

        auto window = std::make_unique<PlayerWindow>(m_options, nullptr);
        auto gate = std::make_shared<GatedClock>();
        window->document().clockForTests = gate;
        gate->closeAt(10000);
        window->initialise(makeProgram(m_dir.path() + "/lesson.bin"));
        window->show();
        QVERIFY(window->viewing().mpris() && window->viewing().mpris()->registered());
        QCOMPARE(window->viewing().mpris()->serviceName(), QString("org.mpris.MediaPlayer2.zephra"));

        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
        ChangeListener listener;
        QVERIFY(client.connect("org.mpris.MediaPlayer2.zephra", MprisService::kPath,
                               "org.freedesktop.DBus.Properties", "PropertiesChanged", &listener,
                               SLOT(changed(QString, QVariantMap, QStringList))));

        // Playing: the screen saver is inhibited.
        QVERIFY(gate->waitHeldAt(10000));
        QVERIFY(QTest::qWaitFor([&] { return saver.calls() == QStringList{"Inhibit 100"}; }, 10000));
        QCOMPARE(property(client, "PlaybackStatus").toString(), QString("Playing"));
        const QVariantMap metadata =
            qdbus_cast<QVariantMap>(property(client, "Metadata").value<QDBusArgument>());
        QCOMPARE(metadata.value("mpris:length").toLongLong(), 63000000LL);
        QCOMPARE(metadata.value("xesam:title").toString(), QString::fromUtf8("터미널 강의 Terminal lesson"));
        const QDBusObjectPath track = qvariant_cast<QDBusObjectPath>(metadata.value("mpris:trackid"));
        QVERIFY(!track.path().isEmpty());
        QCOMPARE(property(client, "CanSeek").toBool(), true);

        // PlayPause pauses: the status is signalled, the screen saver released.
        QCOMPARE(call(client, MprisService::kPlayerInterface, "PlayPause").type(),
                 QDBusMessage::ReplyMessage);
        gate->poke();
        QVERIFY(QTest::qWaitFor([&] { return property(client, "PlaybackStatus").toString() == "Paused"; },
                                10000));
        QVERIFY(QTest::qWaitFor([&] { return saver.calls().size() == 2; }, 10000));
        QCOMPARE(saver.calls().last(), QString("UnInhibit 100"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QVariantMap& c : listener.changes)
                    if (c.value("PlaybackStatus") == "Paused") return true;
                return false;
            },
            10000));

        // SetPosition seeks to the frame playing at that time (36 s: the frame that comes at 35 s).
        QCOMPARE(call(client, MprisService::kPlayerInterface, "SetPosition",
                      {QVariant::fromValue(track), qlonglong(36000000)})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(window->document().position, 3);
        QCOMPARE(property(client, "Position").toLongLong(), 35000000LL);

        // PlayPause plays on: inhibited again; the end of the player releases it.
        gate->closeAt(100);
        QCOMPARE(call(client, MprisService::kPlayerInterface, "PlayPause").type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(gate->waitHeldAt(25000)); // frame 3 is held for 25 s
        QVERIFY(QTest::qWaitFor([&] { return saver.calls().size() == 3; }, 10000));
        QCOMPARE(saver.calls().last(), QString("Inhibit 101"));
        QCOMPARE(property(client, "PlaybackStatus").toString(), QString("Playing"));
        gate->open();
        window->closeImmediately();
        QCOMPARE(saver.calls().size(), 4);
        QCOMPARE(saver.calls().last(), QString("UnInhibit 101"));
        window.reset();

        saverBus.unregisterService("org.freedesktop.ScreenSaver");
        saverBus.unregisterObject("/org/freedesktop/ScreenSaver");
    }
};

QTEST_MAIN(MprisTest)
#include "mpris_test.moc"
