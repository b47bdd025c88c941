// The host library's interface as the plug-in sees it: every class and
// function of the host that the plug-in uses, in one header.
#ifndef ARLAN_PLUGIN_HOST_HOST_H
#define ARLAN_PLUGIN_HOST_HOST_H

#include "plugin/host/base.h"
#include "plugin/host/export.h"
#include "plugin/host/interface.h"
#include "plugin/host/packer.h"
#include "plugin/host/ref.h"
#include "plugin/host/service.h"
#include "plugin/host/window.h"

#endif  // ARLAN_PLUGIN_HOST_HOST_H
