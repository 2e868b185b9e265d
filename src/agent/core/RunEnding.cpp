/*
 * Maps each RunEnding to the label FinalSub logs and to whether it is an error path, which sets
 * exit status 3. Both public functions look the value up in one table.
 */
#include "agent/core/RunEnding.h"

namespace parcelo {
namespace {

struct EndingRow {
    RunEnding ending;
    const char* label;
    bool errorPath;
};

// Schedulers read the exit status: the error column decides it.
constexpr EndingRow kEndings[] = {
    {RunEnding::Main, "Main", true},
    {RunEnding::SendOnlyQueueEmpty, "Pop_Progress (flagLog=iOutl) intOutMail =0", false},
    {RunEnding::SmtpNotConnected, "Pop_Progress (flagLog=iOutl) intOutMail >0", true},
    {RunEnding::QueueEmptyAfterReceiving, "Pop_Progress (flagLog=iOutl) intOutMail <0", false},
    {RunEnding::InboundBroken, "Pop_Progress (flagLog=iInl)", true},
    {RunEnding::PopError, "Pop_error", true},
    {RunEnding::SmtpLoggedIn, "SmtpProgress 1", true},
    {RunEnding::SmtpLoggedOut, "SmtpProgress 2", false},
    {RunEnding::SmtpError, "SmtpProgress Error", true},
};

const EndingRow& rowOf(RunEnding ending)
{
    // A linear scan of the nine rows.
    for (const EndingRow& row : kEndings)
        if (row.ending == ending)
            return row;
    // A value without a row would fall back to the Main row, an error path.
    return kEndings[0];  // unreachable: every value has its row
}

}  // namespace

QString RunEndingLabel(RunEnding ending)
{
    return QString::fromLatin1(rowOf(ending).label);
}

bool IsErrorPath(RunEnding ending)
{
    return rowOf(ending).errorPath;
}

}  // namespace parcelo
