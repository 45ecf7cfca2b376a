// Whether the service that answers is the local stand-in with its sample data: the service
// says so itself in its status answer ("demo": true); the address is never guessed at.
// Checked once at start; the title bar shows "演示数据" while it holds.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { api } from '@/bridge'

export const useDemoStore = defineStore('demo', () => {
  const demo = ref(false)

  async function check(): Promise<void> {
    try {
      demo.value = (await api.GetStatus())?.data?.demo === true
    } catch {
      demo.value = false // an unreachable service shows its own errors on the pages
    }
  }

  return { demo, check }
})
