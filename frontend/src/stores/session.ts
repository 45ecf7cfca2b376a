// Sign-in state: checked with VerifySession at start; signing in, signing out and the guest
// mode ("guest_mode" = "1" in local storage while browsing as a guest).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import { visibleNavEntries } from '@/app/navigation'
import { errorText } from '@/lib/errors'
import { KEYS, readText, writeText } from '@/lib/storage'

export const useSessionStore = defineStore('session', () => {
  const loggedIn = ref(false)
  const guest = ref(readText(KEYS.guestMode) === '1')
  const username = ref('')
  /** The start-up check is running ("正在连接账户..."). */
  const checking = ref(false)
  /** The start-up check has finished (successfully or not). */
  const checked = ref(false)

  /** Signed in or browsing as a guest: the interface is usable. */
  const ready = computed(() => loggedIn.value || guest.value)
  /** Signed in with an account (a guest never is). */
  const signedIn = computed(() => loggedIn.value && !guest.value)
  const navEntries = computed(() => visibleNavEntries(signedIn.value))

  async function verify(): Promise<void> {
    checking.value = true
    try {
      const st = await api.VerifySession()
      loggedIn.value = st?.logged_in === true
      username.value = loggedIn.value ? (st?.username ?? '') : ''
      if (loggedIn.value) setGuest(false)
    } catch (err) {
      console.warn('[session] check failed', err)
      loggedIn.value = false
    } finally {
      checking.value = false
      checked.value = true
    }
  }

  /** Signs in; the error is the text to show under the form. */
  async function login(user: string, password: string): Promise<string | null> {
    try {
      await api.Login(user, password)
    } catch (err) {
      return errorText(err)
    }
    loggedIn.value = true
    username.value = user
    setGuest(false)
    return null
  }

  async function logout(): Promise<void> {
    try {
      await api.Logout()
    } finally {
      loggedIn.value = false
      username.value = ''
      setGuest(false)
    }
  }

  function setGuest(on: boolean): void {
    guest.value = on
    writeText(KEYS.guestMode, on ? '1' : null)
  }

  return { loggedIn, guest, username, checking, checked, ready, signedIn, navEntries, verify, login, logout, setGuest }
})
