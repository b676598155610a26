#pragma once
// The routing page's services on the process-wide objects: the routing settings and packs, the
// connection relay, the VPN service's restart and the asynchronous error hook.

namespace vornak {

void installRoutingScreenServices();

}  // namespace vornak
