/*
 * Starts the image proxy singleton, then hooks its bootstrap script and URL redirect into the
 * asset server even when the start failed.
 */
#include "app/app_imagestream.h"

#include "imgproxy/proxy.h"
#include "util/log.h"

namespace quivlet::app {

void startImageStream(bridge::ServerHooks& hooks) {
  imgproxy::imageStreamProxy& proxy = imgproxy::imageStream();
  if (auto r = proxy.start(); !r)
    util::logf("[imagestream] 图片流式端点启动失败，远程图片将无法显示: {}", r.error().message);
  hooks.image_bootstrap = [&proxy] { return proxy.bootstrapJS(); };
  hooks.image_redirect = [&proxy](const std::string& u) { return proxy.redirectURL(u); };
}

void stopImageStream() { imgproxy::imageStream().stop(); }

}  // namespace quivlet::app
