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
// worker's events still flow. Only one worker refreshes the files at a time:
// a later helper's worker waits for the running one, then refreshes in turn
// (a new picture the running one stored counts as its own).
class KxQuillonUi_LoginAdvHelper : public QThread
{
    Q_OBJECT
public:
    // How often a waiting worker looks at its stop flag.
    static constexpr int kWaitSliceMs = 50;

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
