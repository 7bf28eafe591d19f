#include "engine/samples/StreamingSamplePageClient.h"

namespace velmora::engine
{
StreamingSamplePageClient::~StreamingSamplePageClient() = default;
} // namespace velmora::engine
