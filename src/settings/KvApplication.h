#pragma once
// The settings of app.inf: its lines kept in memory for the whole run, typed
// access by key, the main window's geometry and the update-reminder counters.
// Lines are kept byte for byte, so keys the program does not know, lines
// without "=" and text in any encoding are written back unchanged.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace vistorn {

class KvApplication {
public:
    // Keeps the main window and reads AppDir() + "app.inf" when it exists.
    explicit KvApplication(QWidget* mainWindow);

    // Reads the file again and, when "WindowWidth" is stored, restores the window's geometry.
    void Load();
    // Stores the window's geometry when it is in its normal state, then writes the file.
    // Returns false (see LastError) when the file could not be written; it is then left as it was.
    bool Save();

    QString GetValue(const QString& key) const;
    void SetValue(const QString& key, const QString& value);
    int GetInt(const QString& key) const;
    void SetInt(const QString& key, int value);
    bool HasKey(const QString& key) const;

    // Counts a run and tells whether the update reminder is due (more than
    // `days` days and more than `runs` runs since it was last due).
    bool UpdateDue(int days, int runs);
    bool UpdateDue(int days, int runs, const QDateTime& now);

    QString FileName() const;
    // Why the last read or write failed; empty when it did not.
    QString LastError() const { return lastError; }

private:
    qsizetype indexOf(const QString& key) const;
    void read();

    QWidget* mainWindow;
    QList<QByteArray> lines;
    // A file that exists but could not be read is never replaced, so its settings survive.
    bool readFailed = false;
    QString lastError;
};

// Days since 30 December 1899, the time of day rounded in (halves to even).
qint64 DayNumber(const QDateTime& when);

// Whether a window is neither maximised, minimised nor full screen.
bool IsNormalState(const QWidget* window);

// The outer frame a stored window geometry gets: kept when its size is sane and its top
// edge lies on a screen far enough to be grabbed; otherwise (a side below 200 pixels or
// beyond twice the desktop) that side takes the design size, and a window that would be
// off every screen is centred on the primary screen. No side is made smaller than `least`,
// the window's own minimum.
QRect PlaceOnScreen(qint64 left, qint64 top, qint64 width, qint64 height, QSize least = {});

// Places a window so that its outer frame has the given position and size, brought onto
// a screen by PlaceOnScreen.
void SetOuterGeometry(QWidget* window, int left, int top, int width, int height);

} // namespace vistorn
