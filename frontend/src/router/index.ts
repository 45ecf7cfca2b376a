import { createRouter, createWebHashHistory, type RouterHistory } from 'vue-router'
import './types'
import { routes } from './routes'

export const APP_NAME = 'Tovanel Quivlet'

export function createAppRouter(history: RouterHistory = createWebHashHistory()) {
  const router = createRouter({ history, routes })
  router.afterEach((to) => {
    document.title = to.meta.title || APP_NAME
  })
  return router
}
