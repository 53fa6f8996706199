/*
 * An empty test class run through QTEST_MAIN, without cases of its own.
 */
#include <QtTest>
class TestLogindialog : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestLogindialog)
#include "tst_logindialog.moc"
