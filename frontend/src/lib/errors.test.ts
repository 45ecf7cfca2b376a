import { describe, expect, it } from 'vitest'
import { BridgeError } from '@/bridge'
import { errorText, unwrapEnvelope } from './errors'

describe('errorText', () => {
  it.each([
    [null, '未知错误'],
    [undefined, '未知错误'],
    ['', '未知错误'],
    [new Error(''), '未知错误'],
    ['[HTTP 401] login failed: invalid credentials', '请确保用户名和密码正确'],
    ['[HTTP400] bad', '请求参数错误'],
    ['[HTTP   403]', '无权限访问'],
    ['获取失败: [HTTP 404] not found', '请求的资源不存在'],
    ['[HTTP 408]', '请求超时'],
    ['[HTTP 429]', '请求过于频繁，请稍后再试'],
    ['[HTTP 500]', '服务器内部错误'],
    ['[HTTP 502]', '网关错误'],
    ['[HTTP 503]', '服务暂时不可用'],
    ['[HTTP 504]', '网关超时'],
    ['[HTTP 418] teapot', '连接错误'],
    ['[HTTP 40] short', '连接错误'], // "http" still in the text
    ['Get "https://x/": dial tcp: refused', '连接错误'],
    ['HTTP request failed', '连接错误'],
    ['连接错误', '连接错误'],
    ['游戏路径无效', '游戏路径无效'],
    [new Error('写入失败'), '写入失败'],
    [{ message: '[HTTP 503]' }, '服务暂时不可用'],
  ])('%j → %s', (input, want) => {
    expect(errorText(input)).toBe(want)
  })

  it('converts bridge errors by their message', () => {
    expect(errorText(new BridgeError('[HTTP 401] login failed', 'Login'))).toBe('请确保用户名和密码正确')
  })
})

describe('unwrapEnvelope', () => {
  it.each([[null], [undefined], [{}], [{ success: false, data: 1 }], [{ success: 'true', data: 1 }], [{ success: 1 }]])(
    '%j is reported as 服务端返回失败',
    (env) => {
      expect(() => unwrapEnvelope(env as never)).toThrow('服务端返回失败')
    },
  )
  it('hands out the data of a successful envelope', () => {
    expect(unwrapEnvelope({ success: true, data: [1, 2] })).toEqual([1, 2])
  })
})
