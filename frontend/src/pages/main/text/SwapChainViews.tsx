// The hotswap and chain lists. Their editors (HotswapEditor, ChainEditor)
// are loaded lazily by TextViews.
import { useEffect } from 'react';
import { useT } from '../i18n';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { leaveEditor } from '../unsaved';
import { filterChains } from './chainRules';
import { FlatList } from './FlatList';
import { filterHotswaps, hotswapLine, modeOf } from './hotswapRules';
import { chainList, hotswapList, newChainItem, newItem, reloadChains, reloadHotswaps, selectChain, selectHotswap, setHotswapEnabled } from './swapChainStore';
import { fill } from './viewStrings';

export function HotswapList() {
  const t = useT();
  const state = useStore(hotswapList);
  useEffect(() => {
    void reloadHotswaps();
  }, []);
  const shown = filterHotswaps(state.items, state.search);
  const toggle = async (id: string, enabled: boolean) => {
    const err = await setHotswapEnabled(id, enabled);
    if (err !== null) showToast(err, 'danger');
  };
  return (
    <FlatList
      testId="hotswap-list"
      rowTestId="hotswap-row"
      newTestId="new-hotswap"
      newLabel={t('hotswaps.new')}
      onNew={() => leaveEditor(() => selectHotswap(newItem()))}
      searchPlaceholder={t('hotswaps.search')}
      search={state.search}
      onSearch={(search) => hotswapList.set({ search })}
      error={state.error}
      loaded={state.loaded}
      loadingText={t('hotswaps.loading')}
      any={state.items.length > 0}
      emptyText={t('hotswaps.empty')}
      noMatchText={t('hotswaps.noMatch')}
      rows={shown.map((h) => ({
        id: h.id,
        selected: state.editing?.id === h.id,
        disabled: !h.enabled,
        main: (
          <>
            <span className="item-name" data-testid="hotswap-line" title={hotswapLine(h)}>
              {hotswapLine(h)}
            </span>
          </>
        ),
        sub: (
          <>
            <span className="tag">{t(`hotswaps.mode.${modeOf(h)}`)}</span>
            {!h.enabled && <span className="pill">{t('hotswaps.off')}</span>}
          </>
        ),
        end: (
          <button
            type="button"
            role="switch"
            aria-checked={h.enabled}
            aria-label={t(h.enabled ? 'hotswaps.switchOff' : 'hotswaps.switchOn')}
            title={t(h.enabled ? 'hotswaps.switchOff' : 'hotswaps.switchOn')}
            className={`switch ${h.enabled ? 'on' : ''}`}
            data-testid="hotswap-switch"
            onClick={() => void toggle(h.id, !h.enabled)}
          >
            <span className="knob" />
          </button>
        ),
      }))}
      onSelect={(id) => leaveEditor(() => selectHotswap({ id }))}
    />
  );
}

export function ChainList() {
  const t = useT();
  const state = useStore(chainList);
  useEffect(() => {
    void reloadChains();
  }, []);
  const shown = filterChains(state.items, state.search);
  return (
    <FlatList
      testId="chain-list"
      rowTestId="chain-row"
      newTestId="new-chain"
      newLabel={t('chains.new')}
      onNew={() => leaveEditor(() => selectChain(newChainItem()))}
      searchPlaceholder={t('chains.search')}
      search={state.search}
      onSearch={(search) => chainList.set({ search })}
      error={state.error}
      loaded={state.loaded}
      loadingText={t('chains.loading')}
      any={state.items.length > 0}
      emptyText={t('chains.empty')}
      noMatchText={t('chains.noMatch')}
      rows={shown.map((c) => ({
        id: c.id,
        selected: state.editing?.id === c.id,
        main: <span className="item-name">{c.name || t('chains.untitled')}</span>,
        sub: (
          <>
            <span className="muted small">{c.steps.length === 1 ? t('chains.stepCount.one') : fill(t('chains.stepCount.many'), { n: c.steps.length })}</span>
            {c.shortcut && <code>{c.shortcut}</code>}
            {c.showInRadial && <span className="tag">{t('chains.inRadial')}</span>}
          </>
        ),
      }))}
      onSelect={(id) => leaveEditor(() => selectChain({ id }))}
    />
  );
}
