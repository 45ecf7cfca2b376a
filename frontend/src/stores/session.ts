// Sign-in state. Signing in and guest mode are not wired to the back end yet; the shell
// already hides the entries that need an account while nobody is signed in.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { visibleNavEntries } from '@/navigation'

export const useSessionStore = defineStore('session', () => {
  const loggedIn = ref(false)
  const guest = ref(false)
  const username = ref('')

  /** Signed in or browsing as a guest: the interface is usable. */
  const ready = computed(() => loggedIn.value || guest.value)
  const navEntries = computed(() => visibleNavEntries(loggedIn.value && !guest.value))

  return { loggedIn, guest, username, ready, navEntries }
})
