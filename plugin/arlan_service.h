// ArlanService: the service the plug-in hands the host at process attach.
//
// Counted like every host object (count 0 when made; the host's manager
// takes the first reference and the plug-in keeps no pointer to it). Its
// start loads the icon into arlanIcon and registers the kind "Arlan"; the
// notifications do nothing. Slot order is IService's (plugin/host/service.h).
#ifndef ARLAN_PLUGIN_ARLAN_SERVICE_H
#define ARLAN_PLUGIN_ARLAN_SERVICE_H

#include "plugin/host/host.h"

class ArlanService : public IService {
 protected:
  ~ArlanService() override;

 public:
  ArlanService() : refCount(0) {}

  void retain() override;
  void release() override;
  int getRefCount() override;

  // Loads the icon (the new one retained before the old one is released)
  // and registers the kind; a second start repeats both.
  void start() override;
  void notifyA() override;
  void notifyB() override;
  void notifyC() override;

 private:
  ArlanService(const ArlanService&) = delete;
  ArlanService& operator=(const ArlanService&) = delete;

  int refCount;
};

#endif  // ARLAN_PLUGIN_ARLAN_SERVICE_H
