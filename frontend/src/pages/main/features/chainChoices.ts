// The chains a chord or a gesture may name, read once for a picker.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';

export interface ChainChoice {
  id: string;
  name: string;
}

// The chains for the picker, or why they could not be read.
export function useChains(): { chains: ChainChoice[]; problem: string | null } {
  const [state, setState] = useState<{ chains: ChainChoice[]; problem: string | null }>({ chains: [], problem: null });
  useEffect(() => {
    let live = true;
    invoke<unknown>('chains_get_all')
      .then((list) => {
        const chains = Array.isArray(list)
          ? list.filter((c): c is Record<string, unknown> => typeof c === 'object' && c !== null && typeof c.id === 'string').map((c) => ({ id: String(c.id), name: String(c.name ?? '') || String(c.id) }))
          : [];
        if (live) setState({ chains, problem: null });
      })
      .catch((e) => {
        console.error('chains_get_all failed:', String(e));
        if (live) setState({ chains: [], problem: String(e) });
      });
    return () => {
      live = false;
    };
  }, []);
  return state;
}
