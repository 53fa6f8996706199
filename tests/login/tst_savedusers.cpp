/*
 * Runs a test object without cases: just Qt Test's own start and end.
 */
#include <QtTest>
class TestSavedusers : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestSavedusers)
#include "tst_savedusers.moc"
