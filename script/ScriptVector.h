#pragma once

#include "script/KxQuillonLua_UuidObject.h"

#include <QHash>
#include <QVector>

struct lua_State;

// A series of doubles a chart script fills and the chart drawers read directly.
// Every value has a valid flag (a script's nil); the extremes are those of the
// valid values. Indices are 0-based here, 1-based in scripts.
class ScriptVector : public KxQuillonLua_UuidObject
{
public:
    explicit ScriptVector(int count = 0);
    ~ScriptVector();

    int count() const { return m_values.size(); }
    double get(int index) const { return m_values.at(index); }
    bool isValid(int index) const { return m_valid.at(index); }
    void set(int index, double value);
    void invalidate(int index);
    // Negative counts are taken as 0. Values added are 0 and not valid. Throws
    // std::bad_alloc (vector unchanged) when the memory is not there.
    void resize(int count);

    // The largest / smallest valid value and its index; false when there is none.
    bool maxValue(double* value, int* index) const;
    bool minValue(double* value, int* index) const;

    const double* values() const { return m_values.constData(); }
    const bool* valid() const { return m_valid.constData(); }

    // The living vector with that uuid, null when none (constant time).
    static ScriptVector* fromUuid(int uuid);
    static int liveCount() { return s_registry.size(); }
    // Made by a script's "new": the script owns it, and the state frees it when
    // it closes if the script never did.
    void markScriptOwned() { m_scriptOwned = true; }
    static void releaseScriptOwned();

private:
    void updateExtremes() const;

    QVector<double> m_values;
    QVector<bool> m_valid;
    // Scripts set value after value and read the extremes once, so they are
    // found again only when asked for after a change.
    mutable int m_maxIndex = -1;
    mutable int m_minIndex = -1;
    mutable bool m_extremesStale = false;
    bool m_scriptOwned = false;

    static QHash<int, ScriptVector*> s_registry;
};
