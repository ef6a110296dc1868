#include "app/Outcome.h"

#include "app/FailureLines.h"
#include "app/Texts.h"

namespace app {

const char* connectOutcome(const std::exception_ptr& failure, std::string_view connectionText) {
    if (!failure) return nullptr;
    failure_lines::connectFailed(connectionText, failure);
    return texts::connectionProblem;
}

const char* downloadOutcome(const DownloadResult& result) {
    if (result.status == 0) return nullptr;
    failure_lines::downloadFailed(result.status, result.failureText);
    return texts::downloadProblem;
}

const char* runOutcome(const UpdateResult& result, std::string_view connectionText) {
    if (const char* text = connectOutcome(result.reconnectFailure, connectionText)) return text;
    const update::UpdateReport& report = result.report;
    switch (report.outcome) {
        case update::UpdateOutcome::Completed:
            return texts::updateCompleted;
        case update::UpdateOutcome::LoadFailed:
            failure_lines::loadFailed(report.cause);
            return texts::loadFailed;
        case update::UpdateOutcome::StoppedPartWay:
        case update::UpdateOutcome::Interrupted:
            failure_lines::updateStopped(report.sheetRow, report.materialNumber, report.sqlState,
                                         report.cause);
            return texts::stoppedPartWay;
    }
    return texts::stoppedPartWay;
}

}  // namespace app
