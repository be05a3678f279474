// A monkey at the keyboard and the mouse: thousands of random but reproducible events on the viewer
// with real recordings open. Nothing may crash, hang, trip a sanitizer or make Qt warn.
//   QZ_MONKEY_SEED   the seed of the run (default 1); a failing run prints it
//   QZ_MONKEY_EVENTS events per test (default 10000)
//   QZ_MONKEY_TRACE  set to print every event as it is sent
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/quorvane_zt_app.h"
#include "tests/support/app_test_support.h"
#include "tests/support/xtf_fixture.h"
#include "view/scan_view.h"

namespace {

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Commands that would end the run or reach a printer.
bool Excluded(int id) {
  return id == ID_APP_EXIT || id == ID_FILE_PRINT || id == ID_FILE_PRINT_PREVIEW || id == ID_FILE_PRINT_SETUP;
}

// 600 pings on both frequencies: ripples, a bright target and its shadow, a track that turns.
QString WriteSynthesisedRecording(const TempDir& dir) {
  XtfFixture file;
  std::vector<uint8_t> low(300), high(500);
  for (int i = 0; i < 600; ++i) {
    for (size_t j = 0; j < low.size(); ++j)
      low[j] = static_cast<uint8_t>((j * 7 + i * 3) % 200 + (j > 100 && j < 110 ? 55 : 0));
    for (size_t j = 0; j < high.size(); ++j) high[j] = static_cast<uint8_t>((j * 5 + i) % 250);
    file.Ping(PingHeader(i, 48.5 + i * 1e-5, -68.8 + (i % 50) * 1e-6),
              {XtfChannelBlock::Bytes(0, 40, low), XtfChannelBlock::Bytes(1, 40, low),
               XtfChannelBlock::Bytes(2, 20, high), XtfChannelBlock::Bytes(3, 20, high)});
  }
  return QString::fromStdString(file.Write(dir.File("synthesised.xtf")));
}

class Monkey {
 public:
  Monkey(CQuorvaneZTApp& app, QStringList recordings, unsigned seed)
      : m_app(app), m_frame(app.MainFrame()), m_recordings(std::move(recordings)), m_random(seed) {
    for (QAction* action : m_frame->Actions()->findChildren<QAction*>())
      if (action->data().isValid() && !Excluded(action->data().toInt())) m_commands.push_back(action);
    m_trace = std::getenv("QZ_MONKEY_TRACE") != nullptr;
  }

  void Run(long events) {
    for (long i = 0; i < events; ++i) {
      QElapsedTimer clock;
      clock.start();
      const std::string what = Step();
      if (m_trace) std::fprintf(stderr, "%ld %s\n", i, what.c_str());
      QApplication::processEvents();
      // A single event that keeps the viewer busy this long is a hang.
      ASSERT_LT(clock.elapsed(), 20000) << "event " << i << ": " << what;
    }
  }

 private:
  unsigned Pick(unsigned n) { return static_cast<unsigned>(m_random() % n); }

  QWidget* Target() {
    CChildFrame* child = m_frame->ActiveChildFrame();
    CScanView* view = child ? child->ScanView() : nullptr;
    return view ? view->viewport() : m_frame;
  }
  QPoint RandomPoint(QWidget* widget) {
    // Mostly inside, sometimes just outside, the way a drag leaves a window.
    const int w = widget->width() + 40, h = widget->height() + 40;
    return QPoint(static_cast<int>(Pick(static_cast<unsigned>(w))) - 20,
                  static_cast<int>(Pick(static_cast<unsigned>(h))) - 20);
  }
  Qt::KeyboardModifiers RandomModifiers() {
    const unsigned m = Pick(8);
    if (m == 0) return Qt::ControlModifier;
    if (m == 1) return Qt::ShiftModifier;
    return Qt::NoModifier;
  }

  std::string Step() {
    QWidget* target = Target();
    switch (Pick(20)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const QPoint p = RandomPoint(target);
        QTest::mouseMove(target, p);
        return "move " + std::to_string(p.x()) + "," + std::to_string(p.y());
      }
      case 4:
      case 5: {
        const Qt::MouseButton button = Pick(4) == 0 ? Qt::RightButton : Qt::LeftButton;
        const QPoint p = RandomPoint(target);
        QTest::mouseClick(target, button, RandomModifiers(), p);
        return "click " + std::to_string(p.x()) + "," + std::to_string(p.y());
      }
      case 6:
      case 7:
        return Drag(target);
      case 8:
      case 9: {
        const int delta = (static_cast<int>(Pick(7)) - 3) * 120;
        const QPoint p = RandomPoint(target);
        QWheelEvent wheel(p, target->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                          RandomModifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        return "wheel " + std::to_string(delta);
      }
      case 10:
      case 11:
      case 12: {
        static const int keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                   Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,
                                   Qt::Key_Space,  Qt::Key_Escape,   Qt::Key_Plus, Qt::Key_Minus,
                                   Qt::Key_Return, Qt::Key_Tab,      Qt::Key_A,    Qt::Key_Z};
        const int key = keys[Pick(std::size(keys))];
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        QTest::keyClick(focus, static_cast<Qt::Key>(key), RandomModifiers());
        return "key " + std::to_string(key);
      }
      case 13: {
        const QSize size(200 + static_cast<int>(Pick(1400)), 150 + static_cast<int>(Pick(1000)));
        m_frame->resize(size);
        return "resize " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      }
      case 14:
      case 15:
      case 16: {
        QAction* action = m_commands[Pick(static_cast<unsigned>(m_commands.size()))];
        action->trigger();
        return "command " + std::to_string(action->data().toInt());
      }
      case 17: {
        const QList<QMdiSubWindow*> windows = m_frame->MdiArea()->subWindowList();
        if (windows.isEmpty()) return "no tab to switch to";
        m_frame->MdiArea()->setActiveSubWindow(
            windows[static_cast<int>(Pick(static_cast<unsigned>(windows.size())))]);
        return "switch tab";
      }
      case 18: {
        // Closing tabs now and then, and reopening recordings when few windows are left.
        if (m_frame->ChildFrames().size() > 2 && Pick(2) == 0) {
          m_frame->ChildFrames()[static_cast<int>(Pick(static_cast<unsigned>(m_frame->ChildFrames().size())))]
              ->close();
          return "close tab";
        }
        const QString path = m_recordings[static_cast<int>(Pick(static_cast<unsigned>(m_recordings.size())))];
        m_app.OpenDocumentFile(path);
        return "open " + path.toStdString();
      }
      default: {
        CChildFrame* child = m_frame->ActiveChildFrame();
        CScanView* view = child ? child->ScanView() : nullptr;
        if (!view) return "no view to scroll";
        QScrollBar* bar = Pick(2) ? view->verticalScrollBar() : view->horizontalScrollBar();
        bar->setValue(bar->minimum() +
                      static_cast<int>(Pick(static_cast<unsigned>(bar->maximum() - bar->minimum() + 1))));
        return "scroll " + std::to_string(bar->value());
      }
    }
  }

  std::string Drag(QWidget* target) {
    const Qt::MouseButton button = Pick(5) == 0 ? Qt::RightButton : Qt::LeftButton;
    QPoint p = RandomPoint(target);
    QTest::mousePress(target, button, RandomModifiers(), p);
    const int steps = 1 + static_cast<int>(Pick(8));
    for (int s = 0; s < steps; ++s) {
      p = RandomPoint(target);
      QTest::mouseMove(target, p);
      QApplication::processEvents();
    }
    // A window closed under the drag takes the release with it.
    QWidget* now = Target();
    QTest::mouseRelease(now, button, Qt::NoModifier, now == target ? p : RandomPoint(now));
    return "drag " + std::to_string(steps);
  }

  CQuorvaneZTApp& m_app;
  CMainFrame* m_frame;
  QStringList m_recordings;
  std::mt19937 m_random;
  std::vector<QAction*> m_commands;
  bool m_trace = false;
};

// Answers every modal dialog at random as soon as it shows (those that would print or pick a file
// are cancelled), keeping what they said.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(unsigned seed) : m_random(seed) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
    m_timer.start();
  }
  const QStringList& Texts() const { return m_texts; }

 private:
  void Answer() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) m_texts.append(box->text());
    const bool cancel = qobject_cast<QPrintDialog*>(dialog) || qobject_cast<QPageSetupDialog*>(dialog) ||
                        qobject_cast<QPrintPreviewDialog*>(dialog) || qobject_cast<QFileDialog*>(dialog);
    dialog->done(cancel || m_random() % 2 ? QDialog::Rejected : QDialog::Accepted);
  }

  std::mt19937 m_random;
  QTimer m_timer;
  QStringList m_texts;
};

// Qt's warnings during the run; each one is a fault of ours (a painter on nothing, a bad geometry).
QStringList g_warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // The offscreen platform says so whenever a window asks it for something it cannot do.
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (type != QtDebugMsg && type != QtInfoMsg) g_warnings.append(message);
}

void RunMonkey(const QStringList& recordings) {  // settings already in a scratch folder
  const auto seed = static_cast<unsigned>(EnvNumber("QZ_MONKEY_SEED", 1));
  const long events = EnvNumber("QZ_MONKEY_EVENTS", 10000);
  std::printf("monkey: seed %u, %ld events (QZ_MONKEY_SEED, QZ_MONKEY_EVENTS replay it)\n", seed, events);
  SCOPED_TRACE("QZ_MONKEY_SEED=" + std::to_string(seed) + " QZ_MONKEY_EVENTS=" + std::to_string(events));
  DialogAnswerer dialogs(seed);
  CQuorvaneZTApp app;
  app.SetFrequencyQuestion([](const std::string&) { return true; });
  ASSERT_TRUE(app.InitInstance(recordings));
  // The recordings themselves open without complaint.
  ASSERT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(QLatin1Char('\n')).toStdString();
  g_warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
  QElapsedTimer clock;
  clock.start();
  {
    Monkey monkey(app, recordings, seed);
    monkey.Run(events);
  }
  qInstallMessageHandler(previous);
  std::printf("monkey: %ld events in %.1f s\n", events, clock.elapsed() / 1000.0);
  EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
  app.ExitInstance(0);
}

TEST(Monkey, SynthesisedRecordingSurvivesRandomUse) {
  TempSettings settings;
  RunMonkey({WriteSynthesisedRecording(settings.Dir())});
}

TEST(Monkey, RealRecordingsSurviveRandomUse) {
  const std::filesystem::path samples = QZ_SAMPLES_DIR;
  const std::filesystem::path real = samples / "scotsman-iver2.xtf";
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real recordings in " << samples;
  TempSettings settings;
  // Copies: a contact marked in a recording makes a survey file beside it, never among the samples.
  const auto copy = [&](const char* name) {
    const std::string to = settings.Dir().File(name);
    std::filesystem::copy_file(samples / name, to);
    return QString::fromStdString(to);
  };
  QStringList recordings = {copy("scotsman-iver2.xtf"), WriteSynthesisedRecording(settings.Dir())};
  if (std::filesystem::exists(samples / "bathymetry-only.xtf"))
    recordings.append(copy("bathymetry-only.xtf"));
  RunMonkey(recordings);
}

}  // namespace
