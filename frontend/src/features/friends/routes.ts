import { Users } from 'lucide-vue-next'
import type { FeatureRoute } from '@/router/types'

export default [
  {
    // query view = "friends" or "servers"
    path: '/friends',
    name: 'Friends',
    component: () => import('./FriendsPage.vue'),
    meta: {
      title: '好友',
      summary: 'Steam 好友列表与好友所在的服务器。',
      nav: { label: '好友', order: 40, icon: Users, signIn: true },
    },
  },
] satisfies FeatureRoute[]
