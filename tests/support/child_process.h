#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <functional>

// A forked child for faults that must not reach the test process (a file-size limit, another
// user id, a kill) and for measuring one piece of work's time and memory on its own.

// Runs `work` in a forked copy of this process and returns what it reported. The child leaves with
// _exit, so nothing of the test process (its windows, temporary folders, exit-time checks) runs
// twice. An empty report means the child died before it could report. Windows cannot fork: there
// the work runs in this process.
QJsonObject inChild(const std::function<QJsonObject()>& work);

// The processor time this process has used so far, in milliseconds.
qint64 cpuMilliseconds();

// The peak resident memory of this process so far, in bytes. In a freshly forked child it starts
// at the child's resident memory at the fork, not at the parent's peak.
qint64 peakResidentBytes();
