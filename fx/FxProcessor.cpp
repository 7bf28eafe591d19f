#include "fx/FxProcessor.h"

namespace velmora::fx
{
void FxProcessor::prepareParameters (const FxParameterValues&) {}
} // namespace velmora::fx
