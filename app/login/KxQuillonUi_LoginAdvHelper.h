#pragma once

#include <QThread>

#include <atomic>

// Keeps the login dialog's advertisement picture current.
//
// One helper is made and started with each login dialog. Its worker thread
// fetches the picture's MD5 sum from the advertisement server at most once a
// day (the age of the stored "md5.txt"), checks the stored "adv.png" against
// it and downloads the picture again when it is missing or differs. A
// downloaded picture replaces the stored one only when its sum matches, and
// atomically, so a bad or broken download leaves the old picture. When the
// thread has ended, slot_TreadEnd (GUI thread) shows a new picture in the open
// login dialog and deletes the helper.
//
// Lifetime: the destructor sets the stop flag, which ends a pending request
// early, and waits for the worker. A helper still alive when the application
// ends is destroyed first thing in the application's destructor, while the
// worker's events still flow. While one helper's worker runs, the workers of
// later helpers end at once: the two files are never written by two threads.
class KxQuillonUi_LoginAdvHelper : public QThread
{
    Q_OBJECT
public:
    explicit KxQuillonUi_LoginAdvHelper(QObject* parent = nullptr);
    ~KxQuillonUi_LoginAdvHelper() override;

    // DIRBASE + "update_temp/".
    static QString folder();
    // The login dialog's style sheet for the picture at that path.
    static QString pictureStyle(const QString& path);

    bool isPictureReady() const { return pictureReady.load(); }

public slots:
    void slot_TreadEnd();

protected:
    void run() override;

private:
    void refresh();

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> pictureReady{false};
};
