// TEMPORARY: empty handlers of the main window until their modules land.
// Each module deletes the stubs it defines; the file goes with the last one.
#include "app/UMN_Form.h"

void TMN_Form::StartProcessing(tk::TComponent&) {}
void TMN_Form::CheckNumericalValue(tk::TComponent&) {}
void TMN_Form::ExportReports(bool) {}
bool TMN_Form::TryExportReports(bool) { return true; }
